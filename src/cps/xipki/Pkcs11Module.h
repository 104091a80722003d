#pragma once

#include "cps/xipki/XipkiLogger.h"
#include "support/Error.h"

#include <filesystem>
#include <p11-kit/pkcs11.h>

/// The first two arguments of Pkcs11Module::call and tryCall.
#define PKCS11_FUNCTION(name) #name, &CK_FUNCTION_LIST::name

namespace cps {

/// "CKR_DEVICE_ERROR", or the number of a vendor's own value.
std::string returnValueName(CK_RV value);

/// A PKCS#11 function answered something else than CKR_OK.
class Pkcs11Exception : public support::Error {
public:
    Pkcs11Exception(const char* function, CK_RV value, support::Origin origin = support::Origin::here())
        : Error(function + (": " + returnValueName(value)), origin), value_(value) {}
    /// An answer of CKR_OK that no sound module gives, such as a count past every bound: the call failed.
    Pkcs11Exception(const char* function, std::string_view fault, support::Origin origin = support::Origin::here())
        : Error(fmt::format("{}: {}", function, fault), origin), value_(CKR_GENERAL_ERROR) {}

    CK_RV returnValue() const { return value_; }

private:
    CK_RV value_;
};

/// A loaded and initialised PKCS#11 module. It may be called from several threads, and is finalised when the process
/// exits normally. Every operation throws Pkcs11Exception.
class Pkcs11Module {
public:
    /// Also throws what platform::SharedLibrary throws, and std::runtime_error for a file that is not a PKCS#11
    /// module.
    explicit Pkcs11Module(const std::filesystem::path& path);

    /// Someone else in the process initialised it, and so is the one to finalise it.
    bool wasAlreadyInitialized() const { return alreadyInitialized_; }

    std::vector<CK_SLOT_ID> slots(bool tokenPresent) const;
    std::string slotDescription(CK_SLOT_ID slot) const;
    CK_TOKEN_INFO tokenInfo(CK_SLOT_ID slot) const;
    void logMechanisms(CK_SLOT_ID slot) const;

    /// Traces the call and gives its answer.
    template <class Function, class First, class... Others>
    CK_RV tryCall(const char* name, Function CK_FUNCTION_LIST::*member, First first, Others... others) const {
        // A first argument that is a number is the session or the slot; the others are never logged.
        if constexpr (std::integral<First>)
            xipkiLogger.trace("IN  {}({})", name, first);
        else
            xipkiLogger.trace("IN  {}", name);
        const Function function = functions_->*member;
        const CK_RV value = function ? function(first, others...) : CKR_FUNCTION_NOT_SUPPORTED;
        if (xipkiLogger.isEnabled(support::LogLevel::Trace))
            xipkiLogger.trace("OUT {}: {}", name, returnValueName(value));
        return value;
    }

    template <class Member, class... Arguments>
    void call(const char* name, Member member, Arguments... arguments) const {
        if (const CK_RV value = tryCall(name, member, arguments...); value != CKR_OK)
            throw Pkcs11Exception(name, value);
    }

private:
    template <class Member, class Argument>
    std::vector<CK_ULONG> list(const char* name, Member member, Argument argument) const;

    CK_FUNCTION_LIST* functions_ = nullptr;
    bool alreadyInitialized_ = false;
};

} // namespace cps
