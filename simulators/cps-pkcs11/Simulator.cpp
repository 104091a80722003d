/*
 * Plays a PKCS#11 module over readers, cards and sessions held in memory. Each call passes through
 * serve, which takes the lock, follows the description, applies faults, checks initialisation,
 * runs the function and logs the outcome. Functions refuse by throwing, usually through require,
 * and serve turns the Refusal into the return value. A session knows its slot, the slot finds the
 * reader, and the reader points at a card that cards_ owns. Login is kept on the reader, so all
 * sessions of a slot share it.
 */
#include "Simulator.h"

#include "ReturnValues.h"

#include <algorithm>
#include <fstream>

namespace cps_simulator {
namespace {

/// Few, so that a caller that leaks sessions soon finds out.
constexpr CK_ULONG MAX_SESSIONS = 8;
constexpr CK_MECHANISM_TYPE MECHANISMS[] = {CKM_RSA_PKCS, CKM_SHA256_RSA_PKCS};
constexpr std::string_view MAKER = "Orvala";

void requireMechanism(CK_MECHANISM_TYPE type) {
    require(std::count(std::begin(MECHANISMS), std::end(MECHANISMS), type) != 0, CKR_MECHANISM_INVALID);
}

// Empties the caller's structure first, so fields that are not set afterwards read as zero.
template <class T>
T& cleared(T* output) {
    require(output != nullptr, CKR_ARGUMENTS_BAD);
    return *output = {};
}

// PKCS#11 text fields have a fixed width, are filled up with blanks and carry no terminating null.
// Text that is too long is cut.
void pad(std::span<unsigned char> field, std::string_view text) {
    std::fill(field.begin(), field.end(), ' ');
    std::copy_n(text.begin(), std::min(text.size(), field.size()), field.begin());
}

/// The size-query convention: tells how many items there are, and whether `out` is there to take them.
bool hasRoom(const void* out, CK_ULONG* count, std::size_t needed) {
    require(count != nullptr, CKR_ARGUMENTS_BAD);
    // The count is written before the check, so a refused caller still learns the size. With 256
    // needed, a null `out` gets 256 and no data, a capacity of 100 gets 256 and
    // CKR_BUFFER_TOO_SMALL, and a capacity of 300 gets 256 and the data.
    const CK_ULONG capacity = std::exchange(*count, needed);
    require(!out || capacity >= needed, CKR_BUFFER_TOO_SMALL);
    return out != nullptr;
}

void giveList(std::span<const CK_ULONG> items, CK_ULONG* out, CK_ULONG* count) {
    if (hasRoom(out, count, items.size()))
        std::copy(items.begin(), items.end(), out);
}

} // namespace

// The inner try turns a Refusal into a value, so refused calls are logged like the others. Any
// other standard exception, such as one from reading the description or from OpenSSL, skips the
// log, goes to stderr and answers CKR_GENERAL_ERROR.
CK_RV Simulator::serve(std::string_view name, const std::function<void()>& function) noexcept {
    const support::MutexLock lock(mutex_);
    // Null means nothing to add to the log line; the first key a function assigns turns it into an
    // object.
    details_ = nullptr;
    try {
        CK_RV value = CKR_OK;
        try {
            // The finalisation comes at exit, when the description may be gone and OpenSSL shut down.
            if (name == "C_Finalize")
                logPath_.clear();
            else
                followDescription();
            // Comes before the initialisation check, so a fault counts and can answer calls made
            // before C_Initialize. When it answers, the function itself does not run.
            applyFaults(name);
            require(initialized_ || name == "C_Initialize", CKR_CRYPTOKI_NOT_INITIALIZED);
            function();
        } catch (const Refusal& refusal) {
            value = refusal.value;
        }
        log(name, value);
        return value;
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "CPS simulator: %s\n", failure.what());
        return CKR_GENERAL_ERROR;
    }
}

void Simulator::followDescription() {
    // Another file means a fresh start, without the old keys and PIN counters. The readers go
    // along with the cards because they point into cards_.
    if (file_.hasMoved()) {
        sessions_.clear();
        readers_.clear();
        cards_.clear();
    }
    std::optional<Description> description = file_.readIfReplaced();
    if (!description)
        return;

    // Readers still described are taken back out of this map with their card and login, which
    // insert needs for its comparison. If slots 1 and 2 become 2 and 3, then 2 keeps its state, 3
    // starts empty, and 1 is left here to have its sessions closed.
    std::map<CK_SLOT_ID, Reader> unplugged = std::exchange(readers_, {});
    for (const ReaderDescription& each : description->readers) {
        // For a new slot, extract gives an empty node and inserting it does nothing; the next line
        // then creates the reader.
        readers_.insert(unplugged.extract(each.id));
        Reader& reader = readers_[each.id];
        // Must precede insert, which reads the id and keepsSessions from it.
        reader.description = each;
        insert(reader, each.card);
    }
    for (const auto& [slot, reader] : unplugged)
        closeSessions(slot);
    // The old faults take their counts of calls with them.
    faults_ = std::move(description->faults);
    logPath_ = description->log;
}

void Simulator::applyFaults(std::string_view name) {
    CK_RV answer = CKR_OK;
    for (Fault& fault : faults_) {
        // The name is compared first, so strikes counts only calls of the fault's own function.
        // With nth 2 and times 1, the first call passes, the second is hit (2 < 3) and the third
        // passes again.
        if (fault.call != name || !fault.strikes())
            continue;
        if (fault.changesCard)
            insert(readerAt(fault.reader), fault.card);
        if (fault.logout)
            readerAt(fault.reader).loggedIn = false;
        // The first answer other than CKR_OK wins, but the loop goes on so that later faults still
        // change cards, log out and count.
        if (answer == CKR_OK)
            answer = fault.answer;
    }
    require(answer == CKR_OK, answer);
}

void Simulator::insert(Reader& reader, const std::optional<CardDescription>& description) {
    // Creates the card the first time its id is seen and finds the same one afterwards. A std::map
    // does not move its elements, so the pointers that readers hold stay valid as cards are added.
    Card* card = description ? &cards_[description->id] : nullptr;
    if (card)
        card->describe(*description);
    // The same card stays in place: its description has been refreshed, but login and sessions go
    // on.
    if (card == std::exchange(reader.card, card))
        return;
    reader.loggedIn = false;
    // Removing a card closes the sessions even where the reader keeps them across a swap. An open
    // session therefore implies a card in its reader, and functions that start from a session
    // handle use reader.card without a test.
    if (!card || !reader.description.keepsSessions)
        closeSessions(reader.description.id);
}

void Simulator::closeSessions(CK_SLOT_ID slot) {
    std::erase_if(sessions_, [&](const auto& each) { return each.second.slot == slot; });
}

CK_ULONG Simulator::sessionCount(CK_SLOT_ID slot) const {
    return static_cast<CK_ULONG>(
        std::count_if(sessions_.begin(), sessions_.end(), [&](const auto& each) { return each.second.slot == slot; }));
}

void Simulator::log(std::string_view name, CK_RV value) {
    // An empty path turns the log off; serve uses this to leave C_Finalize out of it.
    if (logPath_.empty())
        return;
    const std::optional<std::string_view> result = nameOf(value);
    // Shows the state after the call, since serve logs once the function has run or refused.
    nlohmann::ordered_json loggedIn = nlohmann::ordered_json::array();
    for (const auto& [slot, reader] : readers_) {
        if (reader.loggedIn && reader.card)
            loggedIn.push_back(reader.card->id());
    }
    nlohmann::ordered_json line{{"call", name},
                                {"result", result ? std::string(*result) : std::to_string(value)},
                                {"sessions", sessions_.size()},
                                {"loggedIn", std::move(loggedIn)}};
    if (!details_.is_null())
        line.update(details_);
    // Opened and closed for each line, so the line is written out before the call returns. Binary
    // mode keeps the line end a single \n on Windows too.
    std::ofstream(logPath_, std::ios::app | std::ios::binary) << line.dump() + '\n';
}

Simulator::Reader& Simulator::readerAt(CK_SLOT_ID slot) {
    require(readers_.contains(slot), CKR_SLOT_ID_INVALID);
    return readers_.at(slot);
}

Simulator::Reader& Simulator::readerWithCard(CK_SLOT_ID slot) {
    Reader& reader = readerAt(slot);
    require(reader.card != nullptr, CKR_TOKEN_NOT_PRESENT);
    return reader;
}

Simulator::Session& Simulator::session(CK_SESSION_HANDLE handle) {
    require(sessions_.contains(handle), CKR_SESSION_HANDLE_INVALID);
    return sessions_.at(handle);
}

// The flags are noted before the check, so a refused second call logs them as well.
void Simulator::C_Initialize(void* arguments) {
    if (arguments)
        details_["flags"] = static_cast<CK_C_INITIALIZE_ARGS*>(arguments)->flags;
    require(!std::exchange(initialized_, true), CKR_CRYPTOKI_ALREADY_INITIALIZED);
}

void Simulator::C_Finalize(void*) {
    // Ends sessions and logins but keeps readers_ and cards_, so keys and PIN counters survive
    // until the next C_Initialize.
    for (const auto& [slot, reader] : readers_)
        C_CloseAllSessions(slot);
    initialized_ = false;
}

void Simulator::C_GetInfo(CK_INFO* info) {
    cleared(info).cryptokiVersion = {CRYPTOKI_VERSION_MAJOR, CRYPTOKI_VERSION_MINOR};
    info->libraryVersion = {1, 0};
    pad(info->manufacturerID, MAKER);
    pad(info->libraryDescription, "CPS card simulator");
}

// The description and the faults are followed before every call, so a card may come or go between
// the size query and the fetch. If the list has grown, hasRoom refuses with the new count and the
// caller can ask again.
void Simulator::C_GetSlotList(CK_BBOOL tokenPresent, CK_SLOT_ID* slots, CK_ULONG* count) {
    std::vector<CK_SLOT_ID> listed;
    for (const auto& [slot, reader] : readers_) {
        if (reader.card || !tokenPresent)
            listed.push_back(slot);
    }
    giveList(listed, slots, count);
}

void Simulator::C_GetSlotInfo(CK_SLOT_ID slot, CK_SLOT_INFO* info) {
    const Reader& reader = readerAt(slot);
    cleared(info).flags = CKF_REMOVABLE_DEVICE | CKF_HW_SLOT | (reader.card ? CKF_TOKEN_PRESENT : 0);
    pad(info->slotDescription, reader.description.name);
    pad(info->manufacturerID, MAKER);
}

void Simulator::C_GetTokenInfo(CK_SLOT_ID slot, CK_TOKEN_INFO* info) {
    const Reader& reader = readerWithCard(slot);
    cleared(info).flags = CKF_LOGIN_REQUIRED | CKF_USER_PIN_INITIALIZED | CKF_TOKEN_INITIALIZED |
                          reader.card->pinFlags() | (reader.description.pinPad ? CKF_PROTECTED_AUTHENTICATION_PATH : 0);
    pad(info->label, "CPS-" + reader.card->id());
    pad(info->manufacturerID, MAKER);
    pad(info->model, "Simulated CPS");
    pad(info->serialNumber, reader.card->id());
    // Left blank: the flags do not claim a clock on the token.
    pad(info->utcTime, "");
    info->ulMaxSessionCount = info->ulMaxRwSessionCount = MAX_SESSIONS;
    info->ulSessionCount = sessionCount(slot);
    info->ulMinPinLen = reader.card->description().minPinLength;
    info->ulMaxPinLen = reader.card->description().maxPinLength;
}

void Simulator::C_GetMechanismList(CK_SLOT_ID slot, CK_MECHANISM_TYPE* mechanisms, CK_ULONG* count) {
    // Called for its refusals alone: an unknown slot or an empty reader.
    readerWithCard(slot);
    giveList(MECHANISMS, mechanisms, count);
}

void Simulator::C_GetMechanismInfo(CK_SLOT_ID slot, CK_MECHANISM_TYPE mechanism, CK_MECHANISM_INFO* info) {
    readerWithCard(slot);
    requireMechanism(mechanism);
    cleared(info) = {KeyPair::SIGNATURE_SIZE * 8, KeyPair::SIGNATURE_SIZE * 8, CKF_HW | CKF_SIGN};
}

void Simulator::C_OpenSession(CK_SLOT_ID slot, CK_FLAGS flags, void*, CK_NOTIFY, CK_SESSION_HANDLE* handle) {
    // Set before the checks so that a refused opening shows in the log what was asked for.
    details_ = {{"reader", slot}, {"flags", flags}};
    readerWithCard(slot);
    require((flags & CKF_SERIAL_SESSION) != 0, CKR_SESSION_PARALLEL_NOT_SUPPORTED);
    require(sessionCount(slot) < MAX_SESSIONS, CKR_SESSION_COUNT);
    // The lowest free handle, as real modules reuse theirs: a caller must not close one that it has lost.
    for (cleared(handle) = 1; sessions_.contains(*handle);)
        ++*handle;
    // With handles 1 and 3 open, the loop above stops at 2. It starts from 1 because 0 is
    // CK_INVALID_HANDLE.
    sessions_[*handle] = {.slot = slot, .flags = flags};
}

void Simulator::C_CloseSession(CK_SESSION_HANDLE handle) {
    // Looked up before the erase, since readerOf finds the reader through the session.
    Reader& reader = readerOf(handle);
    sessions_.erase(handle);
    // Closing the last session of a slot logs the user out, as PKCS#11 has it.
    if (sessionCount(reader.description.id) == 0)
        reader.loggedIn = false;
}

void Simulator::C_CloseAllSessions(CK_SLOT_ID slot) {
    readerAt(slot).loggedIn = false;
    closeSessions(slot);
}

void Simulator::C_GetSessionInfo(CK_SESSION_HANDLE handle, CK_SESSION_INFO* info) {
    const Session& open = session(handle);
    const bool writes = (open.flags & CKF_RW_SESSION) != 0;
    const CK_STATE state = readerOf(handle).loggedIn ? (writes ? CKS_RW_USER_FUNCTIONS : CKS_RO_USER_FUNCTIONS)
                                                     : (writes ? CKS_RW_PUBLIC_SESSION : CKS_RO_PUBLIC_SESSION);
    cleared(info) = {open.slot, state, open.flags, 0};
}

void Simulator::C_Login(CK_SESSION_HANDLE handle, CK_USER_TYPE user, CK_UTF8CHAR* pin, CK_ULONG length) {
    // The log gets the length of the PIN, not the PIN.
    details_["pinLength"] = length;
    Reader& reader = readerOf(handle);
    details_["card"] = reader.card->id();
    require(user == CKU_USER, CKR_USER_TYPE_INVALID);
    require(!reader.loggedIn, CKR_USER_ALREADY_LOGGED_IN);
    if (reader.description.pinPad) {
        // On a PIN pad the user types the PIN at the reader, so the caller must pass null. The
        // card's own PIN stands in for what was typed.
        require(!pin, CKR_ARGUMENTS_BAD);
        reader.card->verifyPin(reader.card->pin());
    } else {
        reader.card->verifyPin(pin ? std::string_view(reinterpret_cast<const char*>(pin), length) : "");
    }
    // Reached only if verifyPin has not thrown, so a refused PIN leaves the reader logged out.
    reader.loggedIn = true;
}

void Simulator::C_Logout(CK_SESSION_HANDLE handle) {
    require(std::exchange(readerOf(handle).loggedIn, false), CKR_USER_NOT_LOGGED_IN);
}

void Simulator::C_FindObjectsInit(CK_SESSION_HANDLE handle, CK_ATTRIBUTE* criteria, CK_ULONG count) {
    auto& search = session(handle).search;
    require(!search, CKR_OPERATION_ACTIVE);
    require(criteria || count == 0, CKR_ARGUMENTS_BAD);
    const Reader& reader = readerOf(handle);
    // The handles are collected now, with the login state of this moment; a later login does not
    // widen the search. A search without hits holds an empty list, which still counts as active
    // until C_FindObjectsFinal.
    search = reader.card->find({criteria, count}, reader.loggedIn);
}

void Simulator::C_FindObjects(CK_SESSION_HANDLE handle, CK_OBJECT_HANDLE* objects, CK_ULONG capacity, CK_ULONG* count) {
    auto& search = session(handle).search;
    require(search.has_value(), CKR_OPERATION_NOT_INITIALIZED);
    require(objects != nullptr, CKR_ARGUMENTS_BAD);
    cleared(count) = static_cast<CK_ULONG>(std::min<std::size_t>(capacity, search->size()));
    std::copy_n(search->begin(), *count, objects);
    // What was given is dropped, so the next call goes on from there: 5 hits and a capacity of 2
    // yield 2, 2, 1 and then 0. The search stays active at 0.
    search->erase(search->begin(), search->begin() + static_cast<std::ptrdiff_t>(*count));
}

void Simulator::C_FindObjectsFinal(CK_SESSION_HANDLE handle) {
    require(std::exchange(session(handle).search, std::nullopt).has_value(), CKR_OPERATION_NOT_INITIALIZED);
}

void Simulator::C_GetAttributeValue(CK_SESSION_HANDLE handle, CK_OBJECT_HANDLE object, CK_ATTRIBUTE* wanted,
                                    CK_ULONG count) {
    Card& card = *readerOf(handle).card;
    require(wanted != nullptr, CKR_ARGUMENTS_BAD);
    // One attribute that cannot be given does not keep the others from being filled.
    CK_RV answer = CKR_OK;
    for (CK_ATTRIBUTE& each : std::span(wanted, count)) {
        const std::optional<Bytes> value = card.attribute(object, each.type);
        // A null pValue asks for the length alone, so it cannot be too small. A failed attribute
        // has its length set to CK_UNAVAILABLE_INFORMATION, and if several fail, the last one
        // decides the answer.
        if (!value || (each.pValue && each.ulValueLen < value->size())) {
            answer = value ? CKR_BUFFER_TOO_SMALL : CKR_ATTRIBUTE_TYPE_INVALID;
            each.ulValueLen = CK_UNAVAILABLE_INFORMATION;
            continue;
        }
        each.ulValueLen = static_cast<CK_ULONG>(value->size());
        if (each.pValue)
            std::copy(value->begin(), value->end(), static_cast<unsigned char*>(each.pValue));
    }
    require(answer == CKR_OK, answer);
}

void Simulator::C_SignInit(CK_SESSION_HANDLE handle, CK_MECHANISM* mechanism, CK_OBJECT_HANDLE key) {
    auto& signing = session(handle).signing;
    require(!signing, CKR_OPERATION_ACTIVE);
    require(mechanism != nullptr, CKR_ARGUMENTS_BAD);
    requireMechanism(mechanism->mechanism);
    const Reader& reader = readerOf(handle);
    require(reader.loggedIn, CKR_USER_NOT_LOGGED_IN);
    // The key is kept by label, and finishSigning asks the card for it by that label. If keyLabel
    // throws, nothing has been assigned and no operation is active.
    signing = Signing{mechanism->mechanism, reader.card->keyLabel(key), {}};
    details_ = {{"mechanism", signing->mechanism}, {"key", signing->key}};
}

Simulator::Signing& Simulator::signingOf(CK_SESSION_HANDLE handle) {
    auto& signing = session(handle).signing;
    require(signing.has_value(), CKR_OPERATION_NOT_INITIALIZED);
    return *signing;
}

void Simulator::C_Sign(CK_SESSION_HANDLE handle, CK_BYTE* data, CK_ULONG length, CK_BYTE* signature, CK_ULONG* size) {
    details_["length"] = length;
    require(data != nullptr, CKR_ARGUMENTS_BAD);
    finishSigning(handle, {data, length}, signature, size);
}

void Simulator::C_SignUpdate(CK_SESSION_HANDLE handle, CK_BYTE* data, CK_ULONG length) {
    details_["length"] = length;
    require(data != nullptr, CKR_ARGUMENTS_BAD);
    Bytes& gathered = signingOf(handle).data;
    gathered.insert(gathered.end(), data, data + length);
}

void Simulator::C_SignFinal(CK_SESSION_HANDLE handle, CK_BYTE* signature, CK_ULONG* size) {
    finishSigning(handle, {}, signature, size);
}

void Simulator::finishSigning(CK_SESSION_HANDLE handle, std::span<const CK_BYTE> last, CK_BYTE* signature,
                              CK_ULONG* size) {
    Signing& active = signingOf(handle);
    // A size query returns here and a small buffer is refused here, both with the operation still
    // active and its data untouched, so the caller can repeat the call with room enough.
    if (!hasRoom(signature, size, KeyPair::SIGNATURE_SIZE))
        return;
    // From here on the operation is over, whether signing succeeds or not. It is moved out first
    // because `active` refers into the session that the next line resets.
    Signing signing = std::move(active);
    session(handle).signing.reset();
    signing.data.insert(signing.data.end(), last.begin(), last.end());

    const Reader& reader = readerOf(handle);
    // Asked again because a logout, a fault or a changed card may have ended the login since
    // C_SignInit.
    require(reader.loggedIn, CKR_USER_NOT_LOGGED_IN);
    const bool hashes = signing.mechanism == CKM_SHA256_RSA_PKCS;
    // Only raw blocks are limited, as they must fit the padding: 245 bytes pass, 246 are refused.
    // Hashed data may have any length.
    require(hashes || signing.data.size() <= KeyPair::MAX_BLOCK_SIZE, CKR_DATA_LEN_RANGE);
    KeyPair& key = reader.card->key(signing.key);
    const Bytes result = hashes ? key.signWithSha256(signing.data) : key.signBlock(signing.data);
    std::copy(result.begin(), result.end(), signature);
}

} // namespace cps_simulator
