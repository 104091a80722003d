#pragma once

#include "cps/xipki/Pkcs11Session.h"

namespace cps {

/// The card in use: the one, known by its number, whose login was accepted last, in the reader where it was. It stays
/// the card in use when it leaves its reader or its session ends, until a login is accepted on another card; only its
/// session and the PIN that it accepted go. For one owner, which serialises the calls.
class CardInUse {
public:
    /// Nothing before the first login accepted.
    std::optional<CK_SLOT_ID> slot() const { return slot_; }
    /// Raises XipkiCpsExceptions::SessionClosed without one.
    Pkcs11Session& session();
    /// Given again when the login lapses; empty when the card checked none.
    const support::Secret& pin() const { return pin_; }

    /// Whether `newer` is on this card in its reader, still logged in with a PIN that the card accepted.
    bool continuesOn(const Pkcs11Session& newer) const;
    /// Whether it is the PIN kept; takes as long for any PIN of that length.
    bool isKeptPin(const support::Secret& pin) const;
    /// The PIN may be the very one that the card has just refused.
    void forgetPin() { pin_ = {}; }
    /// Nothing when it could not be read.
    const support::Text& number() const { return number_; }
    /// Whether the token is this card, as far as its serial number tells.
    bool isToken(const CK_TOKEN_INFO& token) const;
    /// Whether the card of that number is this one. The number of a card whose number could not be read when it was
    /// put in use is taken as it comes.
    bool adoptNumber(const std::string& number);

    /// Puts `newer` in use on `slot`, with the PIN that its card accepted and the card's number, and gives back the
    /// session in use before, for the caller to log out or close.
    std::unique_ptr<Pkcs11Session> open(CK_SLOT_ID slot, std::unique_ptr<Pkcs11Session> newer, support::Secret pin,
                                        support::Text number);
    /// Of a session that went with its card, whose handle the module may have given to `newer`.
    void yieldHandleTo(const Pkcs11Session& newer);
    /// The session, if any, for the caller to log out; the card stays the one in use.
    std::unique_ptr<Pkcs11Session> end();

private:
    std::optional<CK_SLOT_ID> slot_;
    std::string serialNumber_;
    support::Text number_;
    std::unique_ptr<Pkcs11Session> session_;
    support::Secret pin_;
};

} // namespace cps
