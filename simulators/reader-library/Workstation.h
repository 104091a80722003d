#pragma once

#include "Description.h"

#include <cstdint>

namespace reader_simulator {

/// The library's return codes, on purpose not taken from the agent.
enum Code : long {
    OK = 0,
    ERR_LECTEUR = 13,
    ERR_CARTE_INCONNUE = 15,
    ERR_LOGICIEL = 18,
    ERR_SESSION_OUVERTE = 21,
    ERR_EXCLUSIVITE = 23,
    ERR_TIMEOUT = 25,
    ERR_SESSION_INCONNUE = 26,
    ERR_CPS_RETIREE = 30,
    ERR_INIT_FICHIER = 32,
    ERR_INIT_MODE = 33,
    ERR_CARTE_INCORRECTE = 37,
    ERR_CARTE_BLOQUEE = 39,
    ERR_PINCODE_INACTIF = 41,
    ERR_INIT_TABLE = 47,
    ERR_PARAM_VALEUR = 54,
    ERR_PARAM_TAILLE = 55,
};

/// The readers, cards and sessions behind the entry points. A failure is thrown as its Code.
class Workstation {
public:
    explicit Workstation(const Hardware& hardware) : hardware_(hardware) {}

    /// To be called whenever the hardware has changed.
    void noticeChange();

    void listReaders(char* records, std::int32_t& count) const;
    void initReaders(const std::string& vitaleReader, const std::string& cpsReader);
    std::int32_t openSession(Card card, const std::string& folder);
    void closeSession(Card card, std::int32_t id);

    /// The two give the card's state word.
    std::int32_t waitForCps(std::int32_t id);
    std::int32_t waitForVitale(std::int32_t id) const;
    void checkPin(std::int32_t id, std::string_view pin);
    /// The card's serial number and the PIN of the last check that reached a card, once.
    std::optional<std::pair<std::string, std::string>> takePresented() { return std::exchange(presented_, {}); }
    std::int32_t cpsSession() const { return cps_.id; }
    int wrongPins() const { return wrongPins_; }
    /// The card, when it is in the session's reader.
    const Hardware::Vitale& vitaleCard(std::int32_t id) const;

    std::string label(const std::string& folder, std::int32_t table, const std::string& code,
                      const std::string& period);

private:
    struct Session {
        std::int32_t id = 0;
        /// In the library's code page.
        std::string reader;
        /// Of a CPS session: the card it has found in its reader, and whether that card has left the reader since.
        std::optional<Hardware::Cps> card{};
        bool cardLeft = false;
    };

    Session& sessionOf(Card card) { return card == Card::CPS ? cps_ : vitale_; }
    const Hardware::Reader& reader(const std::string& name) const;
    void requireCard(Card card, std::int32_t id, int waitMs = 0) const;
    /// The CPS card of the session's reader is the one the session found there first, and has not left.
    void requireSameCps();
    bool holdsSessionCps() const;

    const Hardware& hardware_;

    /// Given by the caller, and then preferred to those of the settings file.
    std::map<Card, std::string> chosenReaders_;
    bool flipFlop_ = false;
    Session cps_;
    Session vitale_;
    std::int32_t lastSessionId_ = 0;

    Hardware::Cps knownCps_{};
    int wrongPins_ = 0;
    bool unlocked_ = false;
    std::optional<std::pair<std::string, std::string>> presented_;

    std::optional<std::string> dictionaryFolder_;
    /// By "table;code".
    std::map<std::string, std::string> dictionary_;
};

} // namespace reader_simulator
