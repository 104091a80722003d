/*
 * Keeps the sessions and the CPS card's lock behind the library's entry points. A session is
 * opened on a reader that the caller or the settings file chose, and its id then comes with each
 * card call, where `requireCard` checks it and what the reader holds now. The hardware is a
 * reference to data that changes from outside. `noticeChange` must follow each such change, to
 * bring the PIN count, the unlocking and the session's card into line.
 */
#include "Workstation.h"

#include "CodePage.h"
#include "platform/Files.h"

#include <cstring>
#include <thread>

namespace reader_simulator {
namespace {

constexpr int PIN_TRIES = 3;
// These bits are added by `waitForCps` to the state that the description gives.
constexpr std::int32_t STATE_BLOCKED = 2;
constexpr std::int32_t STATE_UNLOCKED = 4;

constexpr std::size_t MAX_READERS = 4;
// The name fills bytes 0 to 255, the access mode is the byte at 256, and the card kind takes two
// bytes at 264, which ends the record at 266.
constexpr std::size_t RECORD_SIZE = 266;
constexpr std::size_t NAME_SIZE = 256;
constexpr std::size_t ACCESS_MODE_OFFSET = 256;
constexpr std::size_t CARD_OFFSET = 264;

/// `path` is in ISO-8859-1, as the library's callers give their folder: read in the ANSI code page, it would not be
/// found on Windows, whatever that page is.
std::string readOr(const std::string& path, Code missing) {
    std::string utf8;
    for (const char byte : path) {
        const auto code = static_cast<unsigned char>(byte);
        if (code < 0x80) {
            utf8 += byte;
        } else {
            // ISO-8859-1 codes equal the Unicode ones, so two bytes are enough: 0xE9 becomes 0xC3
            // 0xA9.
            utf8 += static_cast<char>(0xC0 | (code >> 6));
            utf8 += static_cast<char>(0x80 | (code & 0x3F));
        }
    }
    const std::filesystem::path native = platform::toPath(utf8);
    if (!platform::pathExists(native))
        throw missing;
    return platform::readFile(native, platform::MAX_SETTINGS_FILE_SIZE);
}

/// Each line that holds the separator, cut at its first or its last one, the value without blanks around it.
std::map<std::string, std::string> toPairs(std::string_view content, char separator, bool atLast) {
    constexpr std::string_view BLANKS = " \t\r";
    std::map<std::string, std::string> pairs;
    while (!content.empty()) {
        const std::string_view line = content.substr(0, content.find('\n'));
        // The last line may lack its newline: the cap keeps the step within the text.
        content.remove_prefix(std::min(line.size() + 1, content.size()));
        const std::size_t cut = atLast ? line.rfind(separator) : line.find(separator);
        if (cut == std::string_view::npos)
            continue;
        std::string_view value = line.substr(cut + 1);
        value.remove_prefix(std::min(value.find_first_not_of(BLANKS), value.size()));
        // For a value of blanks only, the line above has emptied it and `npos + 1` is 0, so
        // nothing more is removed.
        value.remove_suffix(value.size() - (value.find_last_not_of(BLANKS) + 1));
        // The first of two equal keys wins. The key keeps its blanks.
        pairs.emplace(line.substr(0, cut), value);
    }
    return pairs;
}

} // namespace

void Workstation::noticeChange() {
    // A card that differs in some member counts as new: locked, with its described number of wrong
    // PINs. An unchanged card keeps the tries made so far, even when the file was replaced.
    if (hardware_.cps != knownCps_) {
        knownCps_ = hardware_.cps;
        wrongPins_ = knownCps_.wrongPins;
        unlocked_ = false;
    }
    const auto holdsCps = [](const Hardware::Reader& reader) { return reader.card == Card::CPS; };
    if (std::none_of(hardware_.readers.begin(), hardware_.readers.end(), holdsCps))
        unlocked_ = false;
    // The library hears of a card taken out, or put in its place, between two calls as well.
    if (cps_.card && !holdsSessionCps())
        cps_.cardLeft = true;
}

bool Workstation::holdsSessionCps() const {
    const auto holds = [this](const Hardware::Reader& reader) {
        return reader.name == cps_.reader && reader.card == Card::CPS;
    };
    return std::any_of(hardware_.readers.begin(), hardware_.readers.end(), holds) && hardware_.cps == *cps_.card;
}

void Workstation::requireSameCps() {
    // Until the session is closed: it belongs to the card it found.
    if (cps_.card && cps_.cardLeft)
        throw ERR_CPS_RETIREE;
    // The session's first check fixes its card here. Later ones store an equal value, as
    // `noticeChange` has flagged a different card before.
    cps_.card = hardware_.cps;
}

void Workstation::listReaders(char* records, std::int32_t& count) const {
    // At most four records are written, 1064 bytes, while `count` tells the real number: six
    // readers give four records and a count of 6.
    for (std::size_t i = 0; i < std::min(hardware_.readers.size(), MAX_READERS); ++i) {
        char* const record = records + i * RECORD_SIZE;
        hardware_.readers[i].name.copy(record, NAME_SIZE);
        record[ACCESS_MODE_OFFSET] = 1;
        const auto card = static_cast<std::int16_t>(hardware_.readers[i].card);
        std::memcpy(record + CARD_OFFSET, &card, sizeof card);
    }
    count = static_cast<std::int32_t>(hardware_.readers.size());
}

const Hardware::Reader& Workstation::reader(const std::string& name) const {
    for (const Hardware::Reader& candidate : hardware_.readers) {
        if (candidate.name == name)
            return candidate;
    }
    throw ERR_LECTEUR;
}

void Workstation::initReaders(const std::string& vitaleReader, const std::string& cpsReader) {
    // Looked up only for the throw: a wrong name leaves the earlier choice in force.
    reader(vitaleReader);
    reader(cpsReader);
    chosenReaders_ = {{Card::VITALE, vitaleReader}, {Card::CPS, cpsReader}};
}

std::int32_t Workstation::openSession(Card card, const std::string& folder) {
    // Its own bytes, as the library wrote them and as it names its readers.
    auto settings = toPairs(readOr(folder + "api_lec.ini", ERR_INIT_FICHIER), '=', false);
    flipFlop_ = settings["Mode"] == "FLIP_FLOP";
    if (!flipFlop_ && settings["Mode"] != "CPS_EN_LIGNE")
        throw ERR_INIT_MODE;
    // FLIP_FLOP allows one session in all, CPS_EN_LIGNE one for each kind of card.
    if (sessionOf(card).id != 0 || (flipFlop_ && (cps_.id != 0 || vitale_.id != 0)))
        throw ERR_SESSION_OUVERTE;

    const std::string& configured = settings[card == Card::CPS ? "Ressource_CPS" : "Ressource_Vitale"];
    // A reader that the settings name and that is not there is as wrong as one that the caller names.
    if (!configured.empty())
        reader(configured);
    const std::string& name = chosenReaders_.empty() ? configured : chosenReaders_.at(card);
    reader(name);
    // Ids start at 1 and are shared by both kinds, so 0 can mean no session and a Vitale id cannot
    // pass for a CPS one.
    sessionOf(card) = {++lastSessionId_, name};
    return lastSessionId_;
}

void Workstation::closeSession(Card card, std::int32_t id) {
    if (id == 0 || id != sessionOf(card).id)
        throw ERR_SESSION_INCONNUE;
    // Forgets the card too, which ends the ERR_CPS_RETIREE of `requireSameCps`.
    sessionOf(card) = {};
    if (card == Card::CPS)
        unlocked_ = false;
}

void Workstation::requireCard(Card card, std::int32_t id, int waitMs) const {
    // In FLIP_FLOP mode an open CPS session also serves to read the Vitale card put in its reader.
    const Session& session = card == Card::CPS || (flipFlop_ && cps_.id != 0) ? cps_ : vitale_;
    if (id == 0 || id != session.id)
        throw ERR_SESSION_INCONNUE;
    const Card inserted = reader(session.reader).card;
    if (inserted == Card::NONE) {
        // The description is not read again during a call, so no card can arrive and the wait ends
        // in a timeout.
        std::this_thread::sleep_for(std::chrono::milliseconds(waitMs));
        throw ERR_TIMEOUT;
    }
    if (inserted != card)
        throw inserted == Card::OTHER ? ERR_CARTE_INCONNUE : ERR_CARTE_INCORRECTE;
}

std::int32_t Workstation::waitForCps(std::int32_t id) {
    requireCard(Card::CPS, id, hardware_.waitMs);
    requireSameCps();
    return hardware_.cps.state | (unlocked_ ? STATE_UNLOCKED : 0) | (wrongPins_ >= PIN_TRIES ? STATE_BLOCKED : 0);
}

std::int32_t Workstation::waitForVitale(std::int32_t id) const {
    requireCard(Card::VITALE, id, hardware_.waitMs);
    return hardware_.vitale.state;
}

void Workstation::checkPin(std::int32_t id, std::string_view pin) {
    requireCard(Card::CPS, id);
    requireSameCps();
    // Noted before the count is tested, so that a PIN shown to a blocked card is reported too.
    presented_.emplace(hardware_.cps.serial, pin);
    if (wrongPins_ >= PIN_TRIES)
        throw ERR_CARTE_BLOQUEE;
    // From a count of 0, three wrong PINs give ERR_PINCODE_INACTIF twice, then ERR_CARTE_BLOQUEE,
    // which even the right PIN gets afterwards. An unlocked card no longer compares the PIN.
    if (!unlocked_ && pin != hardware_.cps.pin)
        throw ++wrongPins_ < PIN_TRIES ? ERR_PINCODE_INACTIF : ERR_CARTE_BLOQUEE;
    wrongPins_ = 0;
    unlocked_ = true;
}

const Hardware::Vitale& Workstation::vitaleCard(std::int32_t id) const {
    requireCard(Card::VITALE, id);
    return hardware_.vitale;
}

std::string Workstation::label(const std::string& folder, std::int32_t table, const std::string& code,
                               const std::string& period) {
    if (dictionaryFolder_ != folder) {
        // Cut at the last separator because the key holds one: "3;01;Soin {}" gives the key
        // "3;01". The folder is noted after the read, so a failed one is tried again.
        dictionary_ = toPairs(toWindows1252(readOr(folder + "tablebin.lec", ERR_INIT_TABLE)), ';', true);
        dictionaryFolder_ = folder;
    }
    const auto found = dictionary_.find(std::to_string(table) + ';' + code);
    if (found == dictionary_.end())
        throw ERR_PARAM_VALEUR;
    std::string text = found->second;
    // Moves past the inserted period, so a "{}" inside it is not replaced in turn.
    for (std::size_t at = 0; (at = text.find("{}", at)) != std::string::npos; at += period.size())
        text.replace(at, 2, period);
    return text;
}

} // namespace reader_simulator
