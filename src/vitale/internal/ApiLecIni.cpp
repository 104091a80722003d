#include "vitale/internal/ApiLecIni.h"

#include "platform/Files.h"
#include "vitale/VitaleException.h"
#include "vitale/internal/Charsets.h"

#include <algorithm>
#include <fmt/core.h>

namespace vitale::internal {
namespace {

constexpr std::string_view FLIP_FLOP = "Mode=FLIP_FLOP";
constexpr std::string_view CPS_EN_LIGNE = "Mode=CPS_EN_LIGNE";
constexpr std::string_view LINE_ENDS = "\r\n";
constexpr std::string_view VITALE_KEY = "Ressource_Vitale=";
constexpr std::string_view CPS_KEY = "Ressource_CPS=";

/// A reader names itself: its name must not add lines to the file, nor make the library read it otherwise.
void requireOneLine(const std::string& name) {
    if (std::none_of(name.begin(), name.end(), [](unsigned char byte) { return byte < 0x20 || byte == 0x7F; }))
        return;
    throw VitaleException(
        fmt::format("Le nom du lecteur « {} » contient un saut de ligne ou un caractère de contrôle : "
                    "il ne peut pas être écrit dans {}",
                    support::escapeControls(decode(name, Charset::WINDOWS_1252)), ApiLecIni::FILE_NAME),
        model::CodeErreur::ERR_INCONNUE);
}

} // namespace

std::string ApiLecIni::applyTo(std::string_view content) const {
    requireOneLine(vitaleReader);
    requireOneLine(cpsReader);
    const auto withMode = [this](std::string_view text) {
        return flipFlop ? support::replaceAll(text, CPS_EN_LIGNE, FLIP_FLOP)
                        : support::replaceAll(text, FLIP_FLOP, CPS_EN_LIGNE);
    };
    struct Key {
        std::string_view text;
        const std::string& value;
        std::size_t next;
    };
    Key keys[] = {{VITALE_KEY, vitaleReader, content.find(VITALE_KEY)}, {CPS_KEY, cpsReader, content.find(CPS_KEY)}};

    // One pass over the file as it was: what is written is never read again, so a reader named after a key changes
    // no other line. The first key of a line takes the rest of it, with the blank lines that follow.
    std::string result;
    std::size_t done = 0;
    for (;;) {
        Key* first = nullptr;
        for (Key& key : keys) {
            if (key.next != std::string_view::npos && key.next < done)
                key.next = content.find(key.text, done);
            if (key.next != std::string_view::npos && (!first || key.next < first->next))
                first = &key;
        }
        if (!first)
            return result.append(withMode(content.substr(done)));
        result.append(withMode(content.substr(done, first->next - done)))
            .append(first->text)
            .append(first->value)
            .append(LINE_ENDS);
        done = std::min(content.find_first_not_of(LINE_ENDS, content.find_first_of(LINE_ENDS, first->next)),
                        content.size());
    }
}

void ApiLecIni::writeTo(const std::string& modulePath) const {
    const std::string path = modulePath + std::string(FILE_NAME);
    try {
        const std::filesystem::path file = platform::toPath(path);
        platform::replaceFile(file, applyTo(platform::readFile(file, platform::MAX_SETTINGS_FILE_SIZE)));
    } catch (const VitaleException&) {
        throw;
    } catch (const std::exception& failure) {
        throw VitaleException("Impossible de mettre à jour le mode dans " + path, failure);
    }
}

} // namespace vitale::internal
