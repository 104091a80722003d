/*
 * Keeps one login for each reader and remembers which reader was used last. A new session goes
 * through CardLogins::open(), which first makes the other cards' sessions give up a reused handle,
 * then lets the reader's own CardLogin swap its session. Sessions close when their owner lets go
 * of them, so the order of moves and resets decides when a card is logged out.
 */
#include "cps/xipki/CardLogin.h"

#include "cps/xipki/XipkiCpsExceptions.h"

#include <openssl/crypto.h>

namespace cps {

Pkcs11Session& CardLogin::session() {
    if (!session_)
        throw XipkiCpsExceptions::SessionClosed();
    return *session_;
}

bool CardLogin::continuesOn(const Pkcs11Session& newer) const {
    return session_ && !pin_.empty() && newer.isOnCardOf(*session_) && newer.isLoggedIn();
}

bool CardLogin::isKeptPin(const support::Secret& pin) const {
    return pin.size() == pin_.size() && CRYPTO_memcmp(pin.reveal().data(), pin_.reveal().data(), pin_.size()) == 0;
}

void CardLogin::open(std::unique_ptr<Pkcs11Session> newer, support::Secret pin) {
    // Both older sessions live in locals until the function returns, so they close after the loop
    // below has taken any reused handle from them.
    std::unique_ptr<Pkcs11Session> older = std::exchange(session_, std::move(newer));
    std::unique_ptr<Pkcs11Session> givenUp = std::move(givenUp_);
    pin_ = std::move(pin);
    // A session that went with its card frees its handle, which the module may have given to the new one.
    for (const auto& each : {older.get(), givenUp.get()}) {
        if (each)
            each->yieldHandleTo(*session_);
    }
}

void CardLogin::yieldHandlesTo(const Pkcs11Session& newer) {
    for (const auto& each : {session_.get(), givenUp_.get()}) {
        if (each)
            each->yieldHandleTo(newer);
    }
}

bool CardLogin::adoptCard(const std::string& cardId) {
    // The new number is stored even on a mismatch, so the next call with it answers true. Without
    // an earlier number there is nothing to compare.
    const support::Text previous = std::exchange(cardId_, cardId);
    if (!previous || previous == cardId_)
        return true;
    // This also closes a session given up at an earlier change.
    givenUp_ = std::move(session_);
    pin_ = {};
    return false;
}

std::unique_ptr<Pkcs11Session> CardLogin::end() {
    givenUp_.reset();
    pin_ = {};
    return std::move(session_);
}

CardLogin& CardLogins::current() {
    if (!current_)
        throw XipkiCpsExceptions::SessionClosed();
    return cards_.at(*current_);
}

void CardLogins::open(CK_SLOT_ID slot, std::unique_ptr<Pkcs11Session> newer, support::Secret pin) {
    const Pkcs11Session& opened = *newer;
    // Handles are numbers of the module's, and one that another card's lost session held may be given again.
    for (auto& [other, card] : cards_) {
        if (other != slot)
            card.yieldHandlesTo(opened);
    }
    // This card's own older sessions yield their handles in here, which is why the loop skipped
    // `slot`.
    cards_[slot].open(std::move(newer), std::move(pin));
    current_ = slot;
}

std::vector<std::unique_ptr<Pkcs11Session>> CardLogins::endAll() {
    std::vector<std::unique_ptr<Pkcs11Session>> sessions;
    for (auto& [slot, card] : cards_) {
        if (auto session = card.end())
            sessions.push_back(std::move(session));
    }
    return sessions;
}

} // namespace cps
