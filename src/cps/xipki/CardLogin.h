#pragma once

#include "cps/xipki/Pkcs11Session.h"

#include <map>

namespace cps {

/// The login on one CPS card: its session, the PIN that the card accepted for it, and the card's number as last read.
/// For one owner, which serialises the calls.
class CardLogin {
public:
    /// Raises XipkiCpsExceptions::SessionClosed without one.
    Pkcs11Session& session();
    /// Given again when the login lapses before a signature; empty when the card checked none.
    const support::Secret& pin() const { return pin_; }

    /// Whether `newer` is on the card of this session, still logged in with a PIN that the card accepted.
    bool continuesOn(const Pkcs11Session& newer) const;
    /// Whether it is the PIN kept; takes as long for any PIN of that length.
    bool isKeptPin(const support::Secret& pin) const;
    /// The PIN may be the very one that the card has just refused.
    void forgetPin() { pin_ = {}; }

    /// Puts `newer` in use with its PIN, and only then closes the older sessions: closing a card's last session logs
    /// it out.
    void open(std::unique_ptr<Pkcs11Session> newer, support::Secret pin);
    /// Of sessions that went with their card, whose handle the module may have given to `newer`.
    void yieldHandlesTo(const Pkcs11Session& newer);
    /// Remembers the card's number; false, with the session given up, when it is another card than the one last read.
    bool adoptCard(const std::string& cardId);
    /// The number of the card that has just accepted a login; nothing when it could not be read, so that the next
    /// reading is taken as it comes.
    void recordCard(support::Text cardId) { cardId_ = std::move(cardId); }
    /// The session, if any, for the caller to log out; the card's number stays.
    std::unique_ptr<Pkcs11Session> end();

private:
    std::unique_ptr<Pkcs11Session> session_;
    /// The session given up at a card change, until the next login or close. Closing it at once would log out a new
    /// card whose PIN has just been given, and a set-up without a PIN window could not ask for it again.
    std::unique_ptr<Pkcs11Session> givenUp_;
    support::Secret pin_;
    support::Text cardId_;
};

/// The logins of the cards, one for each reader, and the card in use: the one of the last login accepted. What fails
/// on one card changes nothing of another.
class CardLogins {
public:
    CardLogin& of(CK_SLOT_ID slot) { return cards_[slot]; }
    /// Raises XipkiCpsExceptions::SessionClosed before the first login.
    CardLogin& current();

    /// Puts `newer` in use on the card of `slot`.
    void open(CK_SLOT_ID slot, std::unique_ptr<Pkcs11Session> newer, support::Secret pin);
    /// The session of the card in use, if any, for the caller to log out.
    std::unique_ptr<Pkcs11Session> endCurrent() { return current_ ? cards_.at(*current_).end() : nullptr; }
    /// The sessions of every card, for the caller to log out.
    std::vector<std::unique_ptr<Pkcs11Session>> endAll();

private:
    std::map<CK_SLOT_ID, CardLogin> cards_;
    std::optional<CK_SLOT_ID> current_;
};

} // namespace cps
