#include "vitale/internal/ApiLecIni.h"

#include "platform/Files.h"
#include "vitale/VitaleException.h"

namespace vitale::internal {
namespace {

constexpr std::string_view FLIP_FLOP = "Mode=FLIP_FLOP";
constexpr std::string_view CPS_EN_LIGNE = "Mode=CPS_EN_LIGNE";
constexpr std::string_view LINE_ENDS = "\r\n";

/// Replaces the rest of the line, and the blank lines after it, wherever the key stands.
std::string withValue(std::string_view content, std::string_view key, std::string value) {
    // A reader names itself: its name must not add lines to the file.
    std::erase_if(value, [](unsigned char byte) { return byte < 0x20 || byte == 0x7F; });

    std::string result;
    for (std::size_t start; (start = content.find(key)) != std::string_view::npos;) {
        result.append(content.substr(0, start)).append(key).append(value).append(LINE_ENDS);
        const std::size_t next = content.find_first_not_of(LINE_ENDS, content.find_first_of(LINE_ENDS, start));
        content.remove_prefix(std::min(next, content.size()));
    }
    return result.append(content);
}

} // namespace

std::string ApiLecIni::applyTo(std::string_view content) const {
    const std::string withMode = flipFlop ? support::replaceAll(content, CPS_EN_LIGNE, FLIP_FLOP)
                                          : support::replaceAll(content, FLIP_FLOP, CPS_EN_LIGNE);
    return withValue(withValue(withMode, "Ressource_Vitale=", vitaleReader), "Ressource_CPS=", cpsReader);
}

void ApiLecIni::writeTo(const std::string& modulePath) const {
    const std::string path = modulePath + std::string(FILE_NAME);
    try {
        const std::filesystem::path file = platform::toPath(path);
        platform::replaceFile(file, applyTo(platform::readFile(file, platform::MAX_SETTINGS_FILE_SIZE)));
    } catch (const std::exception& failure) {
        throw VitaleException("Impossible de mettre à jour le mode dans " + path, failure);
    }
}

} // namespace vitale::internal
