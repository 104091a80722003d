#pragma once

#include "cps/xipki/Pkcs11Module.h"

#include <functional>
#include <memory>

namespace cps {

/// A read-only user session on the card of one slot, closed with the object. For one thread at a time; every
/// operation throws Pkcs11Exception.
class Pkcs11Session {
public:
    Pkcs11Session(const Pkcs11Module& module, CK_SLOT_ID slot);
    Pkcs11Session(const Pkcs11Session&) = delete;
    Pkcs11Session& operator=(const Pkcs11Session&) = delete;
    ~Pkcs11Session();

    /// As the token tells it, blanks and all.
    static std::string serialNumberOf(const CK_TOKEN_INFO& token);

    CK_SLOT_ID slot() const { return slot_; }
    /// The reader has a keypad of its own: the PIN is typed there and never passes through the agent.
    bool hasPinPad() const { return (token_.flags & CKF_PROTECTED_AUTHENTICATION_PATH) != 0; }
    /// As the card said when the session was opened.
    const CK_TOKEN_INFO& tokenInfo() const { return token_; }
    /// As the card said when the session was opened.
    bool isPinLocked() const { return (token_.flags & CKF_USER_PIN_LOCKED) != 0; }
    /// The sessions of a card share their login, so a new one may be logged in already.
    bool isLoggedIn() const;
    /// True when the card checked the PIN; false when it was logged in already, which says nothing of this PIN.
    bool login(const support::Secret& pin);
    void logout();
    /// On the same card in the same reader.
    bool isOnCardOf(const Pkcs11Session& other) const;
    /// Of a session that went with its card, whose handle the module may have given to `newer`: forgets that handle,
    /// so that the object closes nothing.
    void yieldHandleTo(const Pkcs11Session& newer);

    std::optional<CK_OBJECT_HANDLE> findData(std::string_view label);
    std::vector<CK_OBJECT_HANDLE> findX509Certificates();
    std::vector<CK_OBJECT_HANDLE> findRsaPrivateKeys();
    /// Nothing when the object has no such attribute, or does not reveal it.
    std::optional<support::Bytes> attribute(CK_OBJECT_HANDLE object, CK_ATTRIBUTE_TYPE type);
    /// Empty for an object without one.
    std::string label(CK_OBJECT_HANDLE object);

    /// Should the login have lapsed, `logInAgain` is asked to log the session in again, and tells whether it did.
    support::Bytes sign(CK_MECHANISM_TYPE mechanism, CK_OBJECT_HANDLE key, std::span<const std::uint8_t> data,
                        const std::function<bool()>& logInAgain);

    std::string toString() const;

private:
    std::vector<CK_OBJECT_HANDLE> find(CK_OBJECT_CLASS objectClass, CK_ATTRIBUTE criterion, bool firstOnly);
    /// The C_FindObjects of a search, in batches of that size.
    std::vector<CK_OBJECT_HANDLE> collectFound(CK_ULONG batchSize);
    void signInit(CK_MECHANISM_TYPE type, CK_OBJECT_HANDLE key, const std::function<bool()>& logInAgain);
    template <class Member, class... Arguments>
    support::Bytes takeSignature(const char* name, Member member, Arguments... arguments);

    const Pkcs11Module& module_;
    CK_SLOT_ID slot_;
    CK_TOKEN_INFO token_;
    CK_SESSION_HANDLE handle_ = CK_INVALID_HANDLE;
};

} // namespace cps
