#pragma once

#include "cps/asn1/ASN1Decoder.h"
#include "cps/model/CpsCardInfo.h"

namespace cps {

class ASN1toCpsConverter {
public:
    /// The decoded data objects by label.
    using CardObjects = std::map<std::string, ASN1Decoder::FieldMap>;

    /// Throws support::Error when the card lacks what the record cannot do without.
    static CpsCardInfo convert(const CardObjects& objects);

    /// Absent for a missing or composite field.
    static support::Text getHex(const ASN1Decoder::FieldMap& fields, std::int32_t number);
};

} // namespace cps
