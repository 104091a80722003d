/*
 * Opens a session on a slot and uses it to log in, find objects, read their attributes and sign.
 * Searches and signatures are sequences of module calls that keep state in the session: find()
 * ends each search that it began, and sign() starts with signInit() before it passes any data.
 * Sizes and counts from the module are limited to the buffers really held. Object handles returned
 * by the searches are what attribute(), label() and sign() take.
 */
#include "cps/xipki/Pkcs11Session.h"

namespace cps {
namespace {

// Also the mark of a full batch in collectFound(), which then asks for more.
constexpr CK_ULONG FIND_BATCH = 1000;
/// Far more objects than a card holds: a module that finds more never ends its search.
constexpr std::size_t MAX_FOUND = 10'000;
// Data of this size or more goes to the card in pieces; see sign().
constexpr std::size_t SIGN_PIECE = 2048;
/// Room for RSA-4096, so that the card is asked once and not first for the size.
constexpr CK_ULONG USUAL_SIGNATURE_SIZE = 512;
/// Far more than a card holds: a size above it is a faulty module's, and is not allocated.
constexpr CK_ULONG MAX_VALUE_SIZE = 1 << 20;

/// The C interface has no const, though it only reads its inputs.
CK_BYTE* input(const void* bytes) {
    return static_cast<CK_BYTE*>(const_cast<void*>(bytes));
}

template <class Range>
CK_ULONG sizeOf(const Range& range) {
    return static_cast<CK_ULONG>(range.size());
}

} // namespace

// The module is kept by reference and must outlive the session. Opening comes last, so that a
// failure in the earlier calls leaves no session to close.
Pkcs11Session::Pkcs11Session(const Pkcs11Module& module, CK_SLOT_ID slot)
    : module_(module), slot_(slot), token_(module.tokenInfo(slot)) {
    module_.logMechanisms(slot);
    module_.call(PKCS11_FUNCTION(C_OpenSession), slot, CKF_SERIAL_SESSION, nullptr, nullptr, &handle_);
}

// tryCall() returns a failure where call() would throw, and an exception leaving a destructor ends
// the process.
Pkcs11Session::~Pkcs11Session() {
    // It fails when the card is gone, which has closed the session already.
    if (handle_ != CK_INVALID_HANDLE)
        module_.tryCall(PKCS11_FUNCTION(C_CloseSession), handle_);
}

void Pkcs11Session::yieldHandleTo(const Pkcs11Session& newer) {
    if (handle_ == newer.handle_)
        handle_ = CK_INVALID_HANDLE;
}

bool Pkcs11Session::isLoggedIn() const {
    CK_SESSION_INFO info{};
    module_.call(PKCS11_FUNCTION(C_GetSessionInfo), handle_, &info);
    // The read-only state is the one to expect, as the constructor opens the session without
    // CKF_RW_SESSION.
    return info.state == CKS_RO_USER_FUNCTIONS;
}

bool Pkcs11Session::login(const support::Secret& pin) {
    // A null PIN of length 0 tells the module to have it typed on the reader's keypad; `pin` is
    // then ignored.
    const CK_RV value =
        module_.tryCall(PKCS11_FUNCTION(C_Login), handle_, CKU_USER, hasPinPad() ? nullptr : input(pin.reveal().data()),
                        hasPinPad() ? CK_ULONG{0} : sizeOf(pin));
    if (value != CKR_OK && value != CKR_USER_ALREADY_LOGGED_IN)
        throw Pkcs11Exception("C_Login", value);
    return value == CKR_OK;
}

bool Pkcs11Session::isOnCardOf(const Pkcs11Session& other) const {
    // Compares the token data copied when each session was opened, so it works even when the other
    // session's card has gone.
    return other.slot_ == slot_ && serialNumberOf(other.token_) == serialNumberOf(token_);
}

std::string Pkcs11Session::serialNumberOf(const CK_TOKEN_INFO& token) {
    return std::string(support::asText(token.serialNumber));
}

void Pkcs11Session::logout() {
    module_.call(PKCS11_FUNCTION(C_Logout), handle_);
}

std::optional<CK_OBJECT_HANDLE> Pkcs11Session::findData(std::string_view label) {
    const auto found = find(CKO_DATA, {CKA_LABEL, input(label.data()), sizeOf(label)}, true);
    return found.empty() ? std::nullopt : std::optional(found.front());
}

std::vector<CK_OBJECT_HANDLE> Pkcs11Session::findX509Certificates() {
    CK_CERTIFICATE_TYPE type = CKC_X_509;
    return find(CKO_CERTIFICATE, {CKA_CERTIFICATE_TYPE, &type, sizeof type}, false);
}

std::vector<CK_OBJECT_HANDLE> Pkcs11Session::findRsaPrivateKeys() {
    CK_KEY_TYPE type = CKK_RSA;
    return find(CKO_PRIVATE_KEY, {CKA_KEY_TYPE, &type, sizeof type}, false);
}

// `criterion` points into the caller's variables, which must live until C_FindObjectsInit has
// returned. Both criteria have to match. If that first call fails, no search has begun and none is
// ended.
std::vector<CK_OBJECT_HANDLE> Pkcs11Session::find(CK_OBJECT_CLASS objectClass, CK_ATTRIBUTE criterion, bool firstOnly) {
    std::array<CK_ATTRIBUTE, 2> criteria{{{CKA_CLASS, &objectClass, sizeof objectClass}, criterion}};
    module_.call(PKCS11_FUNCTION(C_FindObjectsInit), handle_, criteria.data(), sizeOf(criteria));

    std::vector<CK_OBJECT_HANDLE> found;
    // After any failure too, or the session would refuse every later search.
    const auto end = [this] { return module_.tryCall(PKCS11_FUNCTION(C_FindObjectsFinal), handle_); };
    try {
        found = collectFound(firstOnly ? 1 : FIND_BATCH);
    } catch (const std::exception&) {
        // The answer is dropped here, so that the first failure is the one thrown.
        end();
        throw;
    }
    if (const CK_RV ended = end(); ended != CKR_OK)
        throw Pkcs11Exception("C_FindObjectsFinal", ended);
    return found;
}

std::vector<CK_OBJECT_HANDLE> Pkcs11Session::collectFound(CK_ULONG batchSize) {
    std::vector<CK_OBJECT_HANDLE> found;
    std::vector<CK_OBJECT_HANDLE> batch(batchSize);
    CK_ULONG count = 0;
    do {
        // Tested before each call, so a module that fills every batch is stopped after ten of
        // 1000.
        if (found.size() >= MAX_FOUND)
            throw Pkcs11Exception("C_FindObjects", fmt::format("more than {} objects", MAX_FOUND));
        module_.call(PKCS11_FUNCTION(C_FindObjects), handle_, batch.data(), sizeOf(batch), &count);
        // A full batch may have more behind it: 2300 objects come as 1000, 1000 and 300, and the
        // 300 ends the loop. A batch size of 1 ends it after one call, as a count of 1 is not
        // FIND_BATCH. The minimum keeps an inflated count from reading past the buffer.
        std::copy_n(batch.begin(), std::min(count, sizeOf(batch)), std::back_inserter(found));
    } while (count == FIND_BATCH);
    return found;
}

std::optional<support::Bytes> Pkcs11Session::attribute(CK_OBJECT_HANDLE object, CK_ATTRIBUTE_TYPE type) {
    // The null pointer asks for the length alone; the second call below fetches the value.
    CK_ATTRIBUTE wanted{type, nullptr, 0};
    const CK_RV value = module_.tryCall(PKCS11_FUNCTION(C_GetAttributeValue), handle_, object, &wanted, CK_ULONG{1});
    if (value == CKR_ATTRIBUTE_TYPE_INVALID || value == CKR_ATTRIBUTE_SENSITIVE)
        return std::nullopt;
    if (value != CKR_OK)
        throw Pkcs11Exception("C_GetAttributeValue", value);
    // Must precede the size test: this marker is the largest CK_ULONG, and would be thrown as an
    // excessive length instead of meaning no value.
    if (wanted.ulValueLen == CK_UNAVAILABLE_INFORMATION)
        return std::nullopt;
    if (wanted.ulValueLen > MAX_VALUE_SIZE)
        throw Pkcs11Exception("C_GetAttributeValue", CKR_DATA_LEN_RANGE);

    support::Bytes bytes(wanted.ulValueLen);
    wanted.pValue = bytes.data();
    module_.call(PKCS11_FUNCTION(C_GetAttributeValue), handle_, object, &wanted, CK_ULONG{1});
    // The second answer may be shorter than the first, but can never make the result longer than
    // what was allocated.
    bytes.resize(std::min(CK_ULONG{wanted.ulValueLen}, sizeOf(bytes)));
    return bytes;
}

std::string Pkcs11Session::label(CK_OBJECT_HANDLE object) {
    return support::toValidUtf8(support::asText(attribute(object, CKA_LABEL).value_or(support::Bytes())));
}

// Serves C_Sign and C_SignFinal, whose arguments differ only before the output buffer. `size` goes
// in as the room available and comes back as the length: an RSA-2048 signature sets it to 256, and
// the buffer is cut to that.
template <class Member, class... Arguments>
support::Bytes Pkcs11Session::takeSignature(const char* name, Member member, Arguments... arguments) {
    CK_ULONG size = USUAL_SIGNATURE_SIZE;
    support::Bytes signature(size);
    CK_RV value = module_.tryCall(name, member, handle_, arguments..., signature.data(), &size);
    // CKR_BUFFER_TOO_SMALL leaves the signing operation active, so the same call is repeated
    // without a new C_SignInit. With a size past the limit, the refusal is thrown below.
    if (value == CKR_BUFFER_TOO_SMALL && size <= MAX_VALUE_SIZE) {
        signature.resize(size);
        value = module_.tryCall(name, member, handle_, arguments..., signature.data(), &size);
    }
    if (value != CKR_OK)
        throw Pkcs11Exception(name, value);
    // No signature is empty, and what lies past the buffer was never written.
    if (size == 0 || size > sizeOf(signature))
        throw Pkcs11Exception(name, fmt::format("a signature of {} bytes in a buffer of {}", size, signature.size()));
    signature.resize(size);
    return signature;
}

support::Bytes Pkcs11Session::sign(CK_MECHANISM_TYPE mechanism, CK_OBJECT_HANDLE key,
                                   std::span<const std::uint8_t> data, const std::function<bool()>& logInAgain) {
    signInit(mechanism, key, logInAgain);
    if (data.size() < SIGN_PIECE) {
        // Modules refuse a null pointer, even with no byte behind it.
        return takeSignature(PKCS11_FUNCTION(C_Sign), data.empty() ? input("") : input(data.data()), sizeOf(data));
    }
    // 5000 bytes go as pieces of 2048, 2048 and 904. The data cannot be empty here, so at least
    // one update precedes C_SignFinal.
    while (!data.empty()) {
        const auto piece = data.first(std::min(data.size(), SIGN_PIECE));
        module_.call(PKCS11_FUNCTION(C_SignUpdate), handle_, input(piece.data()), sizeOf(piece));
        data = data.subspan(piece.size());
    }
    return takeSignature(PKCS11_FUNCTION(C_SignFinal));
}

// The mechanism is passed without a parameter, so only those that need none can be used.
// `logInAgain` must hold a function, as calling an empty one throws std::bad_function_call.
void Pkcs11Session::signInit(CK_MECHANISM_TYPE type, CK_OBJECT_HANDLE key, const std::function<bool()>& logInAgain) {
    CK_MECHANISM mechanism{type, nullptr, 0};
    CK_RV value = module_.tryCall(PKCS11_FUNCTION(C_SignInit), handle_, &mechanism, key);
    // Tried again once at most. If the login is not renewed, CKR_USER_NOT_LOGGED_IN stays in
    // `value` and is thrown.
    if (value == CKR_USER_NOT_LOGGED_IN && logInAgain())
        value = module_.tryCall(PKCS11_FUNCTION(C_SignInit), handle_, &mechanism, key);
    if (value != CKR_OK)
        throw Pkcs11Exception("C_SignInit", value);
}

std::string Pkcs11Session::toString() const {
    return fmt::format("Pkcs11Session(userType=CKU_USER, handle={}, maxSessionCount={}, readOnly=true, slot={})",
                       handle_, CK_ULONG{token_.ulMaxSessionCount}, slot_);
}

} // namespace cps
