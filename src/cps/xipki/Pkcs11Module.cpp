/*
 * Loads a PKCS#11 library, initialises it and wraps its queries on slots, tokens and mechanisms.
 * Each call goes through tryCall(), which returns the module's answer, or call(), which throws
 * unless it is CKR_OK. Counts and lengths that a module reports are checked before they size or
 * trim a buffer. Finalising is left to an exit handler, not to the destructor.
 */
#include "cps/xipki/Pkcs11Module.h"

#include "cps/xipki/ReturnValueNames.h"
#include "platform/Files.h"
#include "platform/SharedLibrary.h"
#include "support/Mutex.h"

#include <cstdlib>

namespace cps {
namespace {

// Bounds the retries in list(), so that a module that keeps answering CKR_BUFFER_TOO_SMALL cannot
// hold the caller forever.
constexpr int MAX_LIST_ATTEMPTS = 5;
/// Far more slots or mechanisms than any middleware has: a count above it is a faulty module's, and is not allocated.
constexpr CK_ULONG MAX_LIST_SIZE = 1024;

/// Of a blank-padded field, which some modules end with a NUL instead; shown in windows as it is.
std::string textOf(std::span<const CK_UTF8CHAR> field) {
    // Without a NUL, find() gives npos and substr() keeps the whole field; the padding then goes
    // in the trim.
    const std::string_view text = support::asText(field);
    const std::string blanked = support::blankControls(support::toValidUtf8(text.substr(0, text.find('\0'))));
    return std::string(support::trim(blanked));
}

/// Exit handlers run last-in first-out: registered now, this one runs while the module's own statics still stand.
void finalizeAtExit(CK_FUNCTION_LIST* module) {
    static support::Mutex mutex;
    static std::vector<CK_FUNCTION_LIST*> modules GUARDED_BY(mutex);
    const support::MutexLock lock(mutex);
    modules.push_back(module);
    // A handler for atexit() can capture nothing, so the module is passed through the static list.
    // Pushing and registering under one lock keeps both in the same order: the handler registered
    // last runs first and takes the back entry.
    std::atexit([] {
        const support::MutexLock held(mutex);
        if (const auto finalize = modules.back()->C_Finalize)
            finalize(nullptr);
        modules.pop_back();
    });
}

} // namespace

std::string returnValueName(CK_RV value) {
    for (const ReturnValueName& known : RETURN_VALUE_NAMES) {
        if (known.value == value)
            return std::string(known.name);
    }
    // An unlisted value is padded to eight digits: 0x1A2 gives "0x000001A2".
    return fmt::format("0x{:08X}", value);
}

Pkcs11Module::Pkcs11Module(const std::filesystem::path& path) {
    const auto getFunctionList = platform::SharedLibrary(path).function<CK_C_GetFunctionList>("C_GetFunctionList");
    if (!getFunctionList || getFunctionList(&functions_) != CKR_OK || !functions_)
        throw std::runtime_error(platform::toUtf8(path) + " is not a PKCS#11 module");

    CK_C_INITIALIZE_ARGS arguments{};
    arguments.flags = CKF_OS_LOCKING_OK;
    // Not call(), since CKR_CRYPTOKI_ALREADY_INITIALIZED is acceptable here. Only CKR_OK registers
    // the exit handler.
    const CK_RV value = tryCall(PKCS11_FUNCTION(C_Initialize), &arguments);
    alreadyInitialized_ = value == CKR_CRYPTOKI_ALREADY_INITIALIZED;
    if (value == CKR_OK)
        finalizeAtExit(functions_);
    else if (!alreadyInitialized_)
        throw Pkcs11Exception("C_Initialize", value);

    // Serves the log alone, so a module that fails here is still usable.
    if (CK_INFO info{}; tryCall(PKCS11_FUNCTION(C_GetInfo), &info) == CKR_OK) {
        xipkiLogger.info("PKCS#11 module {}: {} {}.{} by {}", platform::toUtf8(path), textOf(info.libraryDescription),
                         info.libraryVersion.major, info.libraryVersion.minor, textOf(info.manufacturerID));
    }
}

// Asks twice, as PKCS#11 lists work: a null buffer gets the count, then a buffer of that size gets
// the items. If the list has grown from 2 to 3 in between, the second call answers
// CKR_BUFFER_TOO_SMALL and the count is asked again.
template <class Member, class Argument>
std::vector<CK_ULONG> Pkcs11Module::list(const char* name, Member member, Argument argument) const {
    // A reader plugged in between the two calls makes the count stale.
    for (int attempt = 1;; ++attempt) {
        CK_ULONG count = 0;
        call(name, member, argument, nullptr, &count);
        if (count > MAX_LIST_SIZE)
            throw Pkcs11Exception(name, fmt::format("{} items, more than {}", count, MAX_LIST_SIZE));
        std::vector<CK_ULONG> items(count);
        // An empty list skips the second call, as data() may then be null and would only ask for
        // the count again.
        const CK_RV value = items.empty() ? CKR_OK : tryCall(name, member, argument, items.data(), &count);
        if (value == CKR_OK) {
            // The list may have shrunk, from 3 to 2 say, and the tail is cut. The minimum keeps an
            // inflated count from adding zeros that pass for real slots.
            items.resize(std::min<std::size_t>(count, items.size()));
            return items;
        }
        if (value != CKR_BUFFER_TOO_SMALL || attempt == MAX_LIST_ATTEMPTS)
            throw Pkcs11Exception(name, value);
    }
}

std::vector<CK_SLOT_ID> Pkcs11Module::slots(bool tokenPresent) const {
    return list(PKCS11_FUNCTION(C_GetSlotList), static_cast<CK_BBOOL>(tokenPresent));
}

std::string Pkcs11Module::slotDescription(CK_SLOT_ID slot) const {
    CK_SLOT_INFO info{};
    call(PKCS11_FUNCTION(C_GetSlotInfo), slot, &info);
    return textOf(info.slotDescription);
}

CK_TOKEN_INFO Pkcs11Module::tokenInfo(CK_SLOT_ID slot) const {
    CK_TOKEN_INFO info{};
    call(PKCS11_FUNCTION(C_GetTokenInfo), slot, &info);
    return info;
}

void Pkcs11Module::logMechanisms(CK_SLOT_ID slot) const {
    for (const CK_MECHANISM_TYPE mechanism : list(PKCS11_FUNCTION(C_GetMechanismList), slot)) {
        CK_MECHANISM_INFO info{};
        // One mechanism that gives no information is logged, and the loop goes on.
        if (const CK_RV value = tryCall(PKCS11_FUNCTION(C_GetMechanismInfo), slot, mechanism, &info); value != CKR_OK)
            xipkiLogger.warn("No information on mechanism {:#x}: {}", mechanism, returnValueName(value));
        else
            xipkiLogger.trace("Mechanism {:#x}: flags {:#x}", mechanism, CK_FLAGS{info.flags});
    }
}

} // namespace cps
