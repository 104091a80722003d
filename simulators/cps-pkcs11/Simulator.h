#pragma once

#include "Card.h"
#include "support/Mutex.h"

#include <functional>
#include <nlohmann/json.hpp>

namespace cps_simulator {

/// The readers, cards and sessions behind the module's entry points. Each C_ function throws a Refusal to fail, and
/// runs through serve, which holds the one lock.
class Simulator {
public:
    /// Runs one call, alone: follows the description file, lets the faults strike, logs, and lets nothing be thrown.
    CK_RV serve(std::string_view name, const std::function<void()>& function) noexcept EXCLUDES(mutex_);
    /// Serves the entry point `call` with these arguments.
    template <auto call, class... Arguments>
    CK_RV serve(std::string_view name, Arguments... arguments) noexcept EXCLUDES(mutex_) {
        return serve(name, [&] {
            // Run by the other serve, under its lock.
            mutex_.assertHeld();
            (this->*call)(arguments...);
        });
    }

    void C_Initialize(void* arguments) REQUIRES(mutex_);
    void C_Finalize(void* reserved) REQUIRES(mutex_);
    void C_GetInfo(CK_INFO* info) REQUIRES(mutex_);
    void C_GetSlotList(CK_BBOOL tokenPresent, CK_SLOT_ID* slots, CK_ULONG* count) REQUIRES(mutex_);
    void C_GetSlotInfo(CK_SLOT_ID slot, CK_SLOT_INFO* info) REQUIRES(mutex_);
    void C_GetTokenInfo(CK_SLOT_ID slot, CK_TOKEN_INFO* info) REQUIRES(mutex_);
    void C_GetMechanismList(CK_SLOT_ID slot, CK_MECHANISM_TYPE* mechanisms, CK_ULONG* count) REQUIRES(mutex_);
    void C_GetMechanismInfo(CK_SLOT_ID slot, CK_MECHANISM_TYPE mechanism, CK_MECHANISM_INFO* info) REQUIRES(mutex_);
    void C_OpenSession(CK_SLOT_ID slot, CK_FLAGS flags, void* application, CK_NOTIFY notify, CK_SESSION_HANDLE* handle)
        REQUIRES(mutex_);
    void C_CloseSession(CK_SESSION_HANDLE handle) REQUIRES(mutex_);
    void C_CloseAllSessions(CK_SLOT_ID slot) REQUIRES(mutex_);
    void C_GetSessionInfo(CK_SESSION_HANDLE handle, CK_SESSION_INFO* info) REQUIRES(mutex_);
    void C_Login(CK_SESSION_HANDLE handle, CK_USER_TYPE user, CK_UTF8CHAR* pin, CK_ULONG length) REQUIRES(mutex_);
    void C_Logout(CK_SESSION_HANDLE handle) REQUIRES(mutex_);
    void C_FindObjectsInit(CK_SESSION_HANDLE handle, CK_ATTRIBUTE* criteria, CK_ULONG count) REQUIRES(mutex_);
    void C_FindObjects(CK_SESSION_HANDLE handle, CK_OBJECT_HANDLE* objects, CK_ULONG capacity, CK_ULONG* count)
        REQUIRES(mutex_);
    void C_FindObjectsFinal(CK_SESSION_HANDLE handle) REQUIRES(mutex_);
    void C_GetAttributeValue(CK_SESSION_HANDLE handle, CK_OBJECT_HANDLE object, CK_ATTRIBUTE* wanted, CK_ULONG count)
        REQUIRES(mutex_);
    void C_SignInit(CK_SESSION_HANDLE handle, CK_MECHANISM* mechanism, CK_OBJECT_HANDLE key) REQUIRES(mutex_);
    void C_Sign(CK_SESSION_HANDLE handle, CK_BYTE* data, CK_ULONG length, CK_BYTE* signature, CK_ULONG* size)
        REQUIRES(mutex_);
    void C_SignUpdate(CK_SESSION_HANDLE handle, CK_BYTE* data, CK_ULONG length) REQUIRES(mutex_);
    void C_SignFinal(CK_SESSION_HANDLE handle, CK_BYTE* signature, CK_ULONG* size) REQUIRES(mutex_);

private:
    struct Reader {
        ReaderDescription description;
        Card* card = nullptr;
        bool loggedIn = false;
    };
    struct Signing {
        CK_MECHANISM_TYPE mechanism;
        std::string key;
        Bytes data;
    };
    struct Session {
        CK_SLOT_ID slot = 0;
        CK_FLAGS flags = 0;
        std::optional<std::vector<CK_OBJECT_HANDLE>> search{};
        std::optional<Signing> signing{};
    };

    void followDescription() REQUIRES(mutex_);
    void applyFaults(std::string_view name) REQUIRES(mutex_);
    void insert(Reader& reader, const std::optional<CardDescription>& card) REQUIRES(mutex_);
    void closeSessions(CK_SLOT_ID slot) REQUIRES(mutex_);
    CK_ULONG sessionCount(CK_SLOT_ID slot) const REQUIRES(mutex_);
    void log(std::string_view name, CK_RV value) REQUIRES(mutex_);

    Reader& readerAt(CK_SLOT_ID slot) REQUIRES(mutex_);
    Reader& readerWithCard(CK_SLOT_ID slot) REQUIRES(mutex_);
    Session& session(CK_SESSION_HANDLE handle) REQUIRES(mutex_);
    Reader& readerOf(CK_SESSION_HANDLE handle) REQUIRES(mutex_) { return readers_.at(session(handle).slot); }
    Signing& signingOf(CK_SESSION_HANDLE handle) REQUIRES(mutex_);
    void finishSigning(CK_SESSION_HANDLE handle, std::span<const CK_BYTE> last, CK_BYTE* signature, CK_ULONG* size)
        REQUIRES(mutex_);

    support::Mutex mutex_;
    bool initialized_ GUARDED_BY(mutex_) = false;
    DescriptionFile file_ GUARDED_BY(mutex_);
    std::vector<Fault> faults_ GUARDED_BY(mutex_);
    std::string logPath_ GUARDED_BY(mutex_);
    /// What the running call adds to its line of the log.
    nlohmann::ordered_json details_ GUARDED_BY(mutex_);
    /// Every card seen, by id, so that one put back has its keys and its PIN counter.
    std::map<std::string, Card> cards_ GUARDED_BY(mutex_);
    std::map<CK_SLOT_ID, Reader> readers_ GUARDED_BY(mutex_);
    std::map<CK_SESSION_HANDLE, Session> sessions_ GUARDED_BY(mutex_);
};

} // namespace cps_simulator
