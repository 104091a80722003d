#include "Workstation.h"

#include "platform/Files.h"
#include "support/Text.h"

#include <cstring>
#include <thread>

namespace reader_simulator {
namespace {

constexpr int PIN_TRIES = 3;
constexpr std::int32_t STATE_BLOCKED = 2;
constexpr std::int32_t STATE_UNLOCKED = 4;

constexpr std::size_t MAX_READERS = 4;
constexpr std::size_t RECORD_SIZE = 266;
constexpr std::size_t NAME_SIZE = 256;
constexpr std::size_t ACCESS_MODE_OFFSET = 256;
constexpr std::size_t CARD_OFFSET = 264;

/// Each line of the file that holds the separator, cut at the last one; texts in ISO-8859-1, the file's name too
/// (read in the ANSI code page, it would not be found on Windows, whatever that page is).
std::map<std::string, std::string> readPairs(const std::string& latin1Name, char separator, Code missing) {
    std::u32string name;
    for (const char byte : latin1Name)
        name += static_cast<char32_t>(static_cast<unsigned char>(byte));
    const std::filesystem::path path = platform::toPath(support::encodeUtf8(name));
    if (!platform::pathExists(path))
        throw missing;
    const std::string content = toLatin1(platform::readFile(path));
    std::map<std::string, std::string> pairs;
    for (const std::string_view line : support::split(content, '\n')) {
        if (const std::size_t cut = line.rfind(separator); cut != std::string_view::npos)
            pairs.emplace(line.substr(0, cut), support::trim(line.substr(cut + 1)));
    }
    return pairs;
}

} // namespace

void Workstation::noticeChange() {
    if (hardware_.cps != knownCps_) {
        knownCps_ = hardware_.cps;
        wrongPins_ = knownCps_.wrongPins;
        unlocked_ = false;
    }
    const auto holdsCps = [](const Hardware::Reader& reader) { return reader.card == Card::CPS; };
    if (std::none_of(hardware_.readers.begin(), hardware_.readers.end(), holdsCps))
        unlocked_ = false;
}

void Workstation::listReaders(char* records, std::int32_t& count) const {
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
        if (toLatin1(candidate.name) == name)
            return candidate;
    }
    throw ERR_LECTEUR;
}

void Workstation::initReaders(const std::string& vitaleReader, const std::string& cpsReader) {
    reader(vitaleReader);
    reader(cpsReader);
    chosenReaders_ = {{Card::VITALE, vitaleReader}, {Card::CPS, cpsReader}};
}

std::int32_t Workstation::openSession(Card card, const std::string& folder) {
    auto settings = readPairs(folder + "api_lec.ini", '=', ERR_INIT_FICHIER);
    flipFlop_ = settings["Mode"] == "FLIP_FLOP";
    if (!flipFlop_ && settings["Mode"] != "CPS_EN_LIGNE")
        throw ERR_INIT_MODE;
    if (sessionOf(card).id != 0 || (flipFlop_ && (cps_.id != 0 || vitale_.id != 0)))
        throw ERR_SESSION_OUVERTE;

    const std::string& name = chosenReaders_.empty()
                                  ? settings[card == Card::CPS ? "Ressource_CPS" : "Ressource_Vitale"]
                                  : chosenReaders_.at(card);
    reader(name);
    sessionOf(card) = {++lastSessionId_, name};
    return lastSessionId_;
}

void Workstation::closeSession(Card card, std::int32_t id) {
    if (id == 0 || id != sessionOf(card).id)
        throw ERR_SESSION_INCONNUE;
    sessionOf(card) = {};
    if (card == Card::CPS)
        unlocked_ = false;
}

void Workstation::requireCard(Card card, std::int32_t id, int waitMs) const {
    const Session& session = card == Card::CPS || (flipFlop_ && cps_.id != 0) ? cps_ : vitale_;
    if (id == 0 || id != session.id)
        throw ERR_SESSION_INCONNUE;
    const Card inserted = reader(session.reader).card;
    if (inserted == Card::NONE) {
        std::this_thread::sleep_for(std::chrono::milliseconds(waitMs));
        throw ERR_TIMEOUT;
    }
    if (inserted != card)
        throw inserted == Card::OTHER ? ERR_CARTE_INCONNUE : ERR_CARTE_INCORRECTE;
}

std::int32_t Workstation::waitForCps(std::int32_t id) const {
    requireCard(Card::CPS, id, hardware_.waitMs);
    return hardware_.cps.state | (unlocked_ ? STATE_UNLOCKED : 0) | (wrongPins_ >= PIN_TRIES ? STATE_BLOCKED : 0);
}

std::int32_t Workstation::waitForVitale(std::int32_t id) const {
    requireCard(Card::VITALE, id, hardware_.waitMs);
    return hardware_.vitale.state;
}

void Workstation::checkPin(std::int32_t id, std::string_view pin) {
    requireCard(Card::CPS, id);
    if (wrongPins_ >= PIN_TRIES)
        throw ERR_CARTE_BLOQUEE;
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
        dictionary_ = readPairs(folder + "tablebin.lec", ';', ERR_INIT_TABLE);
        dictionaryFolder_ = folder;
    }
    const auto found = dictionary_.find(std::to_string(table) + ';' + code);
    if (found == dictionary_.end())
        throw ERR_PARAM_VALEUR;
    return support::replaceAll(found->second, "{}", period);
}

} // namespace reader_simulator
