#pragma once

#include "Description.h"

#include <span>

namespace cps_simulator {

/// Thrown to answer a call with something else than CKR_OK.
struct Refusal {
    CK_RV value;
};

inline void require(bool condition, CK_RV otherwise) {
    if (!condition)
        throw Refusal{otherwise};
}

/// One card, in or out of a reader: its objects, keys and PIN counter.
class Card {
public:
    /// A description that differs from the last one renews the objects and the PIN counter; the keys stay.
    void describe(const CardDescription& description);

    const std::string& id() const { return description_.id; }
    const std::string& pin() const { return description_.pin; }
    const CardDescription& description() const { return description_; }
    CK_FLAGS pinFlags() const;
    void verifyPin(std::string_view pin);

    std::vector<CK_OBJECT_HANDLE> find(std::span<const CK_ATTRIBUTE> criteria, bool loggedIn);
    std::optional<Bytes> attribute(CK_OBJECT_HANDLE handle, CK_ATTRIBUTE_TYPE type);
    /// The label of a private key.
    const std::string& keyLabel(CK_OBJECT_HANDLE handle) const;
    KeyPair& key(const std::string& label) { return keys_[label]; }

private:
    struct Object {
        CK_OBJECT_CLASS objectClass;
        /// Of a private key, or of the key that a certificate is made for.
        std::string key;
        std::map<CK_ATTRIBUTE_TYPE, Bytes> attributes;
    };

    Object& add(CK_OBJECT_CLASS objectClass, const std::string& label, const std::string& key = {});

    CardDescription description_;
    int triesLeft_ = 0;
    /// A handle is a position in it, from 1.
    std::vector<Object> objects_;
    std::map<std::string, KeyPair> keys_;
};

} // namespace cps_simulator
