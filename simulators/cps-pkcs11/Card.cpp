/*
 * Keeps the state of one simulated card and answers object searches, attribute reads and PIN
 * checks from it. A new description rebuilds the object list: private keys first, then
 * certificates, then data objects. Handles are positions in that list, so they hold only until the
 * next rebuild, and keyLabel depends on the keys coming first. A refused call leaves through the
 * exception that require throws.
 */
#include "Card.h"

#include <algorithm>

namespace cps_simulator {
namespace {

constexpr int MAX_TRIES = 3;

// The raw memory of a CK_ULONG, in the byte order of the machine, is how PKCS #11 passes numeric
// attributes; find can then compare them byte by byte.
Bytes number(CK_ULONG value) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(&value);
    return {bytes, bytes + sizeof value};
}

Bytes flag(bool value) {
    return Bytes(1, value);
}

} // namespace

void Card::describe(const CardDescription& description) {
    // Without this return, describing the same card again would undo the PIN tries already spent.
    if (description == description_)
        return;
    description_ = description;
    triesLeft_ = description.triesLeft;

    objects_.clear();
    for (const std::string& label : description.keys) {
        Object& key = add(CKO_PRIVATE_KEY, label, label);
        key.attributes[CKA_KEY_TYPE] = number(CKK_RSA);
        for (const CK_ATTRIBUTE_TYPE type :
             {CKA_SIGN, CKA_SENSITIVE, CKA_ALWAYS_SENSITIVE, CKA_NEVER_EXTRACTABLE, CKA_LOCAL})
            key.attributes[type] = flag(true);
        for (const CK_ATTRIBUTE_TYPE type :
             {CKA_DECRYPT, CKA_UNWRAP, CKA_DERIVE, CKA_EXTRACTABLE, CKA_ALWAYS_AUTHENTICATE})
            key.attributes[type] = flag(false);
    }
    for (const CardDescription::Certificate& each : description.certificates) {
        Object& certificate = add(CKO_CERTIFICATE, each.label, each.key);
        certificate.attributes[CKA_CERTIFICATE_TYPE] = number(CKC_X_509);
        if (each.value)
            certificate.attributes[CKA_VALUE] = *each.value;
    }
    for (const auto& [label, value] : description.objects) {
        Object& data = add(CKO_DATA, label);
        if (value)
            data.attributes[CKA_VALUE] = *value;
    }
}

// The returned reference holds only until the next add, since the vector may move its objects as
// it grows.
Card::Object& Card::add(CK_OBJECT_CLASS objectClass, const std::string& label, const std::string& key) {
    Object& object = objects_.emplace_back(Object{objectClass, key, {}});
    object.attributes = {{CKA_CLASS, number(objectClass)},
                         {CKA_LABEL, Bytes(label.begin(), label.end())},
                         {CKA_TOKEN, flag(true)},
                         {CKA_MODIFIABLE, flag(false)},
                         {CKA_PRIVATE, flag(objectClass == CKO_PRIVATE_KEY)}};
    const auto& keys = description_.keys;
    // The ID is the key's position from 1, so a certificate made for the second key gets 2, like
    // the key itself. An object that matches no key has no CKA_ID.
    if (const auto found = std::find(keys.begin(), keys.end(), key); found != keys.end())
        object.attributes[CKA_ID] = Bytes(1, static_cast<unsigned char>(found - keys.begin() + 1));
    return object;
}

// Three tries left give no flag, two give COUNT_LOW, one adds FINAL_TRY, and none gives COUNT_LOW
// with LOCKED.
CK_FLAGS Card::pinFlags() const {
    return (triesLeft_ < MAX_TRIES ? CKF_USER_PIN_COUNT_LOW : 0) | (triesLeft_ == 1 ? CKF_USER_PIN_FINAL_TRY : 0) |
           (triesLeft_ <= 0 ? CKF_USER_PIN_LOCKED : 0);
}

void Card::verifyPin(std::string_view pin) {
    require(triesLeft_ > 0, CKR_PIN_LOCKED);
    // The try is spent before the comparison, because a wrong PIN leaves by an exception. The
    // right PIN restores the full count, but a locked card refuses even that one.
    --triesLeft_;
    require(pin == description_.pin, CKR_PIN_INCORRECT);
    triesLeft_ = MAX_TRIES;
}

// An object must meet all the criteria, so an empty list finds every visible one. An attribute
// that the object lacks never matches, nor does a value of another length. Private keys stay
// hidden until login.
std::vector<CK_OBJECT_HANDLE> Card::find(std::span<const CK_ATTRIBUTE> criteria, bool loggedIn) {
    std::vector<CK_OBJECT_HANDLE> found;
    for (CK_OBJECT_HANDLE handle = 1; handle <= objects_.size(); ++handle) {
        const auto meets = [&](const CK_ATTRIBUTE& criterion) {
            const auto* wanted = static_cast<const unsigned char*>(criterion.pValue);
            const std::optional<Bytes> value = attribute(handle, criterion.type);
            return value && std::equal(value->begin(), value->end(), wanted, wanted + criterion.ulValueLen);
        };
        const bool visible = loggedIn || objects_[handle - 1].objectClass != CKO_PRIVATE_KEY;
        if (visible && std::all_of(criteria.begin(), criteria.end(), meets))
            found.push_back(handle);
    }
    return found;
}

std::optional<Bytes> Card::attribute(CK_OBJECT_HANDLE handle, CK_ATTRIBUTE_TYPE type) {
    // Handle 0 wraps round to the largest CK_ULONG, so this one comparison refuses both 0 and a
    // handle past the end.
    require(handle - 1 < objects_.size(), CKR_OBJECT_HANDLE_INVALID);
    const Object& object = objects_[handle - 1];
    if (const auto found = object.attributes.find(type); found != object.attributes.end())
        return found->second;
    // A certificate described without a value gets one here, made from its key pair; key creates
    // the pair if the label is new.
    if (type == CKA_VALUE && object.objectClass == CKO_CERTIFICATE && !object.key.empty())
        return key(object.key).certificate(description_.holder + " - " + object.key);
    return std::nullopt;
}

const std::string& Card::keyLabel(CK_OBJECT_HANDLE handle) const {
    // Keys hold the first handles: with three keys, 1 to 3 pass and 4, the first object after
    // them, is refused.
    require(handle - 1 < description_.keys.size(), CKR_KEY_HANDLE_INVALID);
    return objects_[handle - 1].key;
}

} // namespace cps_simulator
