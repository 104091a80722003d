#pragma once

#include "vitale/internal/JNApiLec.h"
#include "vitale/model/InformationAPI.h"

namespace vitale::internal {

/// The access object with its module folder, and the questions to the library that need no session. Thread-safe once
/// the folder is set.
struct ReaderLibrary {
    JNApiLec& api;
    /// The folder of the settings and the tables, with its final separator.
    std::string modulePath;

    ModuleFolder folder() const { return {modulePath}; }

    /// One to four readers. Throws VitaleException.
    std::vector<model::CardReaderInfo> listReaders() const;
    /// Throws VitaleException.
    model::InformationAPI readInformation() const;
    support::Text getDictionnaireLibelle(std::int32_t tableCode, const std::string& code, std::int32_t position) const;
};

} // namespace vitale::internal
