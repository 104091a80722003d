#pragma once

#include "cps/xipki/Pkcs11Session.h"

namespace cps {

/// The login on the CPS card: the session in use, the PIN that the card accepted for it, and the card's number as last
/// read. For one owner, which serialises the calls.
class CardLogin {
public:
    /// Raises XipkiCpsExceptions::SessionClosed without one.
    Pkcs11Session& session();
    /// Given again when the login lapses before a signature; empty when the card checked none.
    const support::Secret& pin() const { return pin_; }

    /// Whether `newer` is on the card of the session in use, still logged in with a PIN that the card accepted.
    bool continuesOn(const Pkcs11Session& newer) const;
    /// Whether it is the PIN kept; takes as long for any PIN of that length.
    bool isKeptPin(const support::Secret& pin) const;
    /// The PIN may be the very one that the card has just refused.
    void forgetPin() { pin_ = {}; }

    /// Puts `newer` in use with its PIN, and only then closes the older sessions: closing a card's last session logs
    /// it out.
    void open(std::unique_ptr<Pkcs11Session> newer, support::Secret pin);
    /// Remembers the card's number; false, with the session given up, when it is another card than the one last read.
    bool adoptCard(const std::string& cardId);
    /// The session in use, if any, for the caller to log out; the card's number stays.
    std::unique_ptr<Pkcs11Session> end();

private:
    std::unique_ptr<Pkcs11Session> session_;
    /// The session given up at a card change, until the next login or close. Closing it at once would log out a new
    /// card whose PIN has just been given, and a set-up without a PIN window could not ask for it again.
    std::unique_ptr<Pkcs11Session> givenUp_;
    support::Secret pin_;
    support::Text cardId_;
};

} // namespace cps
