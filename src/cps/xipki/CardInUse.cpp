/*
 * Holds the state of one card between logins, and changes it as a whole. open() replaces the slot,
 * both numbers, the PIN and the session together; end() takes away only the session and the PIN,
 * so that isToken() and adoptNumber() still recognise the card.
 */
#include "cps/xipki/CardInUse.h"

#include "cps/xipki/XipkiCpsExceptions.h"

#include <openssl/crypto.h>

namespace cps {

Pkcs11Session& CardInUse::session() {
    if (!session_)
        throw XipkiCpsExceptions::SessionClosed();
    return *session_;
}

bool CardInUse::continuesOn(const Pkcs11Session& newer) const {
    // isLoggedIn() asks the module and may throw, so it comes after the tests on what is already
    // in memory.
    return session_ && !pin_.empty() && newer.isOnCardOf(*session_) && newer.isLoggedIn();
}

bool CardInUse::isKeptPin(const support::Secret& pin) const {
    return pin.size() == pin_.size() && CRYPTO_memcmp(pin.reveal().data(), pin_.reveal().data(), pin_.size()) == 0;
}

bool CardInUse::isToken(const CK_TOKEN_INFO& token) const {
    return Pkcs11Session::serialNumberOf(token) == serialNumber_;
}

bool CardInUse::adoptNumber(const std::string& number) {
    if (!number_)
        number_ = number;
    return number_ == number;
}

std::unique_ptr<Pkcs11Session> CardInUse::open(CK_SLOT_ID slot, std::unique_ptr<Pkcs11Session> newer,
                                               support::Secret pin, support::Text number) {
    slot_ = slot;
    // Read before the last line moves `newer` away.
    serialNumber_ = Pkcs11Session::serialNumberOf(newer->tokenInfo());
    number_ = std::move(number);
    pin_ = std::move(pin);
    return std::exchange(session_, std::move(newer));
}

void CardInUse::yieldHandleTo(const Pkcs11Session& newer) {
    if (session_)
        session_->yieldHandleTo(newer);
}

std::unique_ptr<Pkcs11Session> CardInUse::end() {
    pin_ = {};
    return std::move(session_);
}

} // namespace cps
