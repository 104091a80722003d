// A PKCS#11 module that forwards every call to another one and misbehaves on demand, as a faulty middleware would.
// ORVALA_FAULTY_PKCS11_TARGET names the module it forwards to. ORVALA_FAULTY_PKCS11 names a file that holds the fault,
// read at each call; without that file, or with an empty one, the module is faithful. test::FaultyModule drives it.

#include <algorithm>
#include <cstdlib>
#include <dlfcn.h>
#include <fstream>
#include <p11-kit/pkcs11.h>
#include <string>
#include <string_view>
#include <utility>

namespace {

constexpr CK_ULONG HUGE_COUNT = CK_ULONG{1} << 31;
constexpr CK_ULONG PAST_THE_BUFFER = 256;

CK_FUNCTION_LIST target{};
CK_FUNCTION_LIST faulty{};

bool is(const char* fault) {
    const char* file = std::getenv("ORVALA_FAULTY_PKCS11");
    std::string word;
    if (file)
        std::ifstream(file) >> word;
    return word == fault;
}

/// Asked for the size, it tells a count that nobody could allocate; given a list, it says the list is too short.
CK_RV hugeCount(CK_ULONG_PTR count, bool listGiven) {
    *count = HUGE_COUNT;
    return listGiven ? CKR_BUFFER_TOO_SMALL : CKR_OK;
}

CK_RV getSlotList(CK_BBOOL tokenPresent, CK_SLOT_ID_PTR slots, CK_ULONG_PTR count) {
    return is("slot-count") ? hugeCount(count, slots) : target.C_GetSlotList(tokenPresent, slots, count);
}

CK_RV getMechanismList(CK_SLOT_ID slot, CK_MECHANISM_TYPE_PTR mechanisms, CK_ULONG_PTR count) {
    return is("mechanism-count") ? hugeCount(count, mechanisms) : target.C_GetMechanismList(slot, mechanisms, count);
}

/// Fills every batch of more than one object, for ever. (A search for the first object ends after one call anyway.)
CK_RV findObjects(CK_SESSION_HANDLE session, CK_OBJECT_HANDLE_PTR objects, CK_ULONG room, CK_ULONG_PTR count) {
    if (room < 2 || !is("endless-search"))
        return target.C_FindObjects(session, objects, room, count);
    static CK_OBJECT_HANDLE next = 1;
    std::generate_n(objects, room, [] { return next++; });
    *count = room;
    return CKR_OK;
}

/// Answers CKR_OK with a length of 0, or past the buffer given.
CK_RV wrongLength(CK_RV value, CK_BYTE_PTR signature, CK_ULONG room, CK_ULONG_PTR length) {
    if (value == CKR_OK && signature && is("empty-signature"))
        *length = 0;
    if (value == CKR_OK && signature && is("long-signature"))
        *length = room + PAST_THE_BUFFER;
    return value;
}

CK_RV sign(CK_SESSION_HANDLE session, CK_BYTE_PTR data, CK_ULONG size, CK_BYTE_PTR signature, CK_ULONG_PTR length) {
    const CK_ULONG room = *length;
    return wrongLength(target.C_Sign(session, data, size, signature, length), signature, room, length);
}

CK_RV signFinal(CK_SESSION_HANDLE session, CK_BYTE_PTR signature, CK_ULONG_PTR length) {
    const CK_ULONG room = *length;
    return wrongLength(target.C_SignFinal(session, signature, length), signature, room, length);
}

/// Writes the description from its start: ended by a NUL and garbage rather than blanks, or broken by controls.
CK_RV getSlotInfo(CK_SLOT_ID slot, CK_SLOT_INFO_PTR info) {
    const CK_RV value = target.C_GetSlotInfo(slot, info);
    constexpr std::string_view NUL_ENDED{"NoPadding\0XXXXXXXX", 18};
    constexpr std::string_view CONTROLS = "Lecteur\nsur deux lignes\x1b[31m\x7f\xc2\x85"
                                          "fin";
    const std::string_view text = is("nul-description") ? NUL_ENDED : is("control-description") ? CONTROLS : "";
    if (value == CKR_OK && !text.empty()) {
        std::fill(std::begin(info->slotDescription), std::end(info->slotDescription),
                  is("nul-description") ? 'X' : ' ');
        std::copy(text.begin(), text.end(), info->slotDescription);
    }
    return value;
}

/// PIN lengths that say nothing: none, a minimum above the maximum, or unavailable.
CK_RV getTokenInfo(CK_SLOT_ID slot, CK_TOKEN_INFO_PTR info) {
    const CK_RV value = target.C_GetTokenInfo(slot, info);
    if (value != CKR_OK)
        return value;
    if (is("no-pin-lengths"))
        info->ulMinPinLen = info->ulMaxPinLen = 0;
    if (is("crossed-pin-lengths"))
        std::swap(info->ulMinPinLen, info->ulMaxPinLen);
    if (is("unavailable-pin-lengths"))
        info->ulMinPinLen = info->ulMaxPinLen = CK_UNAVAILABLE_INFORMATION;
    return value;
}

CK_RV loadTarget() {
    const char* path = std::getenv("ORVALA_FAULTY_PKCS11_TARGET");
    void* library = path ? dlopen(path, RTLD_NOW | RTLD_LOCAL) : nullptr;
    const auto getFunctionList =
        library ? reinterpret_cast<CK_C_GetFunctionList>(dlsym(library, "C_GetFunctionList")) : nullptr;
    CK_FUNCTION_LIST_PTR functions = nullptr;
    if (!getFunctionList || getFunctionList(&functions) != CKR_OK || !functions)
        return CKR_GENERAL_ERROR;
    target = *functions;
    faulty = target;
    faulty.C_GetSlotList = getSlotList;
    faulty.C_GetSlotInfo = getSlotInfo;
    faulty.C_GetMechanismList = getMechanismList;
    faulty.C_GetTokenInfo = getTokenInfo;
    faulty.C_FindObjects = findObjects;
    faulty.C_Sign = sign;
    faulty.C_SignFinal = signFinal;
    return CKR_OK;
}

} // namespace

extern "C" __attribute__((visibility("default"))) CK_RV C_GetFunctionList(CK_FUNCTION_LIST_PTR_PTR list) {
    static const CK_RV loaded = loadTarget();
    if (loaded != CKR_OK)
        return loaded;
    faulty.C_GetFunctionList = C_GetFunctionList;
    *list = &faulty;
    return CKR_OK;
}
