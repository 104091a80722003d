#pragma once

#include "vitale/model/InformationAPI.h"
#include "vitale/model/data/TAsnDonneesVitale.h"

namespace vitale::internal {

/// Maps the XML documents of the reader library onto records, by element or attribute name. The root's own name plays
/// no part, and the last of repeated elements wins. Throws support::Error for a document that cannot be read.
struct VitaleXmlMapper {
    /// Texts are trimmed and unknown elements skipped.
    static model::data::TAsnDonneesVitale readCard(std::string_view bytes);
    /// Texts are taken as they stand and an unknown element is refused.
    static model::InformationAPI readInformation(std::string_view bytes);
};

} // namespace vitale::internal
