/*
 * Translates PKCS#11 return values to their names and back. Both lookups walk the same table, so a
 * line added there serves both directions at once. Neither fails on something unknown: they return
 * an empty optional and leave the fallback to the caller.
 */
#pragma once

#include <optional>
#include <p11-kit/pkcs11.h>
#include <string_view>

namespace cps_simulator {

// The answers a card and its middleware give, by the names a description file and the call log use. A value not
// listed is logged and accepted as a number.
inline constexpr struct {
    // ANSWER fills both fields from one token: the value is the expanded constant, while # takes
    // the token unexpanded, giving "CKR_OK" rather than its number.
    CK_RV value;
    std::string_view name;
} RETURN_VALUES[] = {
#define ANSWER(value)                                                                                                  \
    { value, #value }
    ANSWER(CKR_OK),
    ANSWER(CKR_CANCEL),
    ANSWER(CKR_HOST_MEMORY),
    ANSWER(CKR_SLOT_ID_INVALID),
    ANSWER(CKR_GENERAL_ERROR),
    ANSWER(CKR_FUNCTION_FAILED),
    ANSWER(CKR_ARGUMENTS_BAD),
    ANSWER(CKR_ATTRIBUTE_TYPE_INVALID),
    ANSWER(CKR_DATA_INVALID),
    ANSWER(CKR_DATA_LEN_RANGE),
    ANSWER(CKR_DEVICE_ERROR),
    ANSWER(CKR_DEVICE_MEMORY),
    ANSWER(CKR_DEVICE_REMOVED),
    ANSWER(CKR_FUNCTION_CANCELED),
    ANSWER(CKR_FUNCTION_NOT_SUPPORTED),
    ANSWER(CKR_KEY_HANDLE_INVALID),
    ANSWER(CKR_MECHANISM_INVALID),
    ANSWER(CKR_OBJECT_HANDLE_INVALID),
    ANSWER(CKR_OPERATION_ACTIVE),
    ANSWER(CKR_OPERATION_NOT_INITIALIZED),
    ANSWER(CKR_PIN_INCORRECT),
    ANSWER(CKR_PIN_INVALID),
    ANSWER(CKR_PIN_LEN_RANGE),
    ANSWER(CKR_PIN_EXPIRED),
    ANSWER(CKR_PIN_LOCKED),
    ANSWER(CKR_SESSION_CLOSED),
    ANSWER(CKR_SESSION_COUNT),
    ANSWER(CKR_SESSION_HANDLE_INVALID),
    ANSWER(CKR_SESSION_PARALLEL_NOT_SUPPORTED),
    ANSWER(CKR_SIGNATURE_LEN_RANGE),
    ANSWER(CKR_TOKEN_NOT_PRESENT),
    ANSWER(CKR_TOKEN_NOT_RECOGNIZED),
    ANSWER(CKR_USER_ALREADY_LOGGED_IN),
    ANSWER(CKR_USER_NOT_LOGGED_IN),
    ANSWER(CKR_USER_TYPE_INVALID),
    ANSWER(CKR_BUFFER_TOO_SMALL),
    ANSWER(CKR_CRYPTOKI_NOT_INITIALIZED),
    ANSWER(CKR_CRYPTOKI_ALREADY_INITIALIZED),
#undef ANSWER
};

// The view points into a string literal, so it stays valid for the whole run.
inline std::optional<std::string_view> nameOf(CK_RV value) {
    for (const auto& known : RETURN_VALUES) {
        if (known.value == value)
            return known.name;
    }
    return std::nullopt;
}

// The match is exact, with case and the CKR_ prefix: "CKR_OK" is found, "OK" and "ckr_ok" are not.
inline std::optional<CK_RV> valueNamed(std::string_view name) {
    for (const auto& known : RETURN_VALUES) {
        if (known.name == name)
            return known.value;
    }
    return std::nullopt;
}

} // namespace cps_simulator
