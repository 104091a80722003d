#pragma once

#include <string>
#include <string_view>

namespace vitale::internal {

/// What the agent maintains in the reader library's settings file.
struct ApiLecIni {
    static constexpr std::string_view FILE_NAME = "api_lec.ini";

    bool flipFlop = false;
    /// As the library's own bytes, like the rest of the file.
    std::string vitaleReader{};
    std::string cpsReader{};

    /// The file's content with these values, each on its key's own line; every other byte stays as it is. Throws
    /// VitaleException for a reader name that cannot stand on one line (a line break, another control).
    std::string applyTo(std::string_view content) const;
    /// Rewrites the file of that folder, which ends up either whole or untouched. Throws VitaleException: applyTo's,
    /// or one that says the file could not be updated.
    void writeTo(const std::string& modulePath) const;
};

} // namespace vitale::internal
