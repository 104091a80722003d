#include "cps/xipki/XipkiCpsWrapper.h"

#include "cps/asn1/ASN1Encoder.h"
#include "cps/xipki/CardLabels.h"
#include "cps/xipki/XipkiCpsExceptions.h"
#include "platform/Files.h"

#include <fmt/format.h>
#include <openssl/sha.h>

namespace cps {
namespace {

using namespace XipkiCpsExceptions;

const support::Logger logger{"fr.dizirizadev.cps.xipki.XipkiCpsWrapper"};

Pkcs11Module loadModule(const std::string& path) {
    logger.debug("Load module : {}", path);
    try {
        Pkcs11Module loaded(platform::toPath(path));
        if (loaded.wasAlreadyInitialized())
            logger.debug("Module already initialized");
        return loaded;
    } catch (const std::exception& failure) {
        throw ModuleNotFound(path, failure);
    }
}

std::optional<CK_SLOT_ID> findSlot(const std::vector<CK_SLOT_ID>& slots, std::optional<std::int64_t> id) {
    for (const CK_SLOT_ID slot : slots) {
        if (static_cast<std::int64_t>(slot) == id)
            return slot;
    }
    return std::nullopt;
}

/// The CPS side's configuration of the PIN rule, which the login asks, and the PIN window through getPinRule. A length
/// that the module does not give sets no bound.
support::PinRule pinRuleOf(const CK_TOKEN_INFO& token) {
    const auto bound = [](CK_ULONG length) { return length == CK_UNAVAILABLE_INFORMATION ? 0 : length; };
    return {bound(token.ulMinPinLen), bound(token.ulMaxPinLen)};
}

bool isPinLocked(const Pkcs11Module& module, CK_SLOT_ID slot) {
    CK_TOKEN_INFO info{};
    return module.tryCall(PKCS11_FUNCTION(C_GetTokenInfo), slot, &info) == CKR_OK &&
           (info.flags & CKF_USER_PIN_LOCKED) != 0;
}

/// Only a refused PIN is called a wrong PIN: told so after a reader fault, a user tries other PINs and locks the card.
[[noreturn]] void throwLoginFailure(const Pkcs11Exception& failure, const Pkcs11Module& module, CK_SLOT_ID slot) {
    switch (failure.returnValue()) {
    case CKR_PIN_INCORRECT:
    case CKR_PIN_INVALID:
    case CKR_PIN_LEN_RANGE:
        // The last try is answered as a wrong PIN, though it has locked the card.
        if (!isPinLocked(module, slot))
            throw BadPin();
        [[fallthrough]];
    case CKR_PIN_LOCKED:
        throw PinLocked();
    case CKR_DEVICE_REMOVED:
    case CKR_TOKEN_NOT_PRESENT:
    case CKR_SESSION_CLOSED:
    case CKR_SESSION_HANDLE_INVALID:
        throw CardNotFound();
    case CKR_FUNCTION_CANCELED: // On the PIN pad.
        throw CancelException();
    default:
        throw SessionError(returnValueName(failure.returnValue()), failure);
    }
}

/// Logged in already, the card answers "already logged in" to any PIN, and the PIN that it accepted is not known here:
/// only the card can tell whether this one is right, once logged out.
void presentPin(Pkcs11Session& session, const support::Secret& pin) {
    if (session.login(pin))
        return;
    try {
        session.logout();
    } catch (const Pkcs11Exception& failure) {
        if (failure.returnValue() != CKR_USER_NOT_LOGGED_IN)
            throw;
    }
    if (!session.login(pin))
        throw Pkcs11Exception("C_Login", CKR_USER_ALREADY_LOGGED_IN);
}

/// The last readable one of the role.
X509Certificate findCertificate(Pkcs11Session& session, IgcZuzerAlias role) {
    std::optional<X509Certificate> found;
    std::optional<support::Error> unreadable;
    for (const CK_OBJECT_HANDLE handle : session.findX509Certificates()) {
        const std::string label = session.label(handle);
        logger.debug("The certificate is (handle={}, label={})", handle, label);
        logger.debug("Label du certificat CPS : {}", label);
        // A card takes its time over each kilobyte: the other certificates are not fetched.
        if (roleOfCertificate(label) != role)
            continue;

        const support::Bytes value = session.attribute(handle, CKA_VALUE).value_or(support::Bytes());
        try {
            found = X509Certificate::parse(value);
            logger.debug("{}", role == IgcZuzerAlias::AUTHENTIFICATION ? "CPS certificat d'Authentification trouvé."
                                                                       : "CPS certificat de signature trouvé.");
        } catch (const support::Error& failure) {
            logger.warn("Certificat CPS illisible, ignoré : {}", label);
            unreadable = failure;
        }
    }
    if (found)
        return *found;
    if (unreadable)
        throw ReadError("Erreur lors de la récupération des certificats.", *unreadable);
    throw ReadError("Certificat non trouvés sur la carte CPx");
}

/// The last of those whose label fits the role best.
CK_OBJECT_HANDLE findKey(Pkcs11Session& session, IgcZuzerAlias role) {
    CK_OBJECT_HANDLE key = CK_INVALID_HANDLE;
    KeyMatch best = KeyMatch::NONE;
    for (const CK_OBJECT_HANDLE handle : session.findRsaPrivateKeys()) {
        const std::string label = session.label(handle);
        logger.trace("private Key : {}", label);
        const KeyMatch match = matchKey(label, role);
        if (match == KeyMatch::NONE || match < best)
            continue;
        if (role == IgcZuzerAlias::AUTHENTIFICATION)
            logger.debug("CPS clé privé d’authentification trouvé avec le label {}.", label);
        else
            logger.debug("CPS clé privé de signature trouvé avec le label {}.", label);
        key = handle;
        best = match;
    }
    if (best != KeyMatch::NONE)
        return key;
    // A card hides its keys once the login has lapsed, which a new login cures.
    if (!session.isLoggedIn())
        throw Pkcs11Exception("C_FindObjects", CKR_USER_NOT_LOGGED_IN);
    throw support::Error("Clé privée non trouvée sur la carte CPx pour l'alias " + support::toString(role));
}

support::Bytes signWithKeyOf(IgcZuzerAlias role, Pkcs11Session& session, const support::Bytes& data,
                             const std::function<bool()>& logInAgain) {
    const CK_OBJECT_HANDLE key = findKey(session, role);
    if (role == IgcZuzerAlias::SIGNATURE)
        return session.sign(CKM_SHA256_RSA_PKCS, key, data, logInAgain);

    std::array<std::uint8_t, SHA256_DIGEST_LENGTH> digest{};
    if (!SHA256(data.data(), data.size(), digest.data()))
        throw Pkcs11Exception("SHA256", CKR_FUNCTION_FAILED);
    return session.sign(CKM_RSA_PKCS, key, ASN1Encoder::derEncode(digest), logInAgain);
}

struct DataObject {
    bool exists = false;
    std::optional<support::Bytes> value{};
};

DataObject readObject(Pkcs11Session& session, const std::string& label) {
    logger.debug("findObject({})", label);
    const auto handle = session.findData(label);
    if (!handle)
        return {};
    DataObject object{.exists = true, .value = session.attribute(*handle, CKA_VALUE)};
    if (logger.isEnabled(support::LogLevel::Trace))
        logger.trace("{} : {}", label, support::toString(object.value));
    return object;
}

std::optional<support::Bytes> findObjectOf(Pkcs11Session& session, const std::string& label) {
    DataObject object = readObject(session, label);
    if (!object.exists)
        throw support::Error("Objet " + label + " non trouvé sur la carte CPx");
    return std::move(object.value);
}

ASN1Decoder::FieldMap readFields(Pkcs11Session& session, CpsObjectNames object) {
    const auto value = findObjectOf(session, name(object));
    if (!value)
        throw support::Error("Objet " + name(object) + " sans valeur sur la carte CPx");
    return ASN1Decoder::read(*value);
}

/// The logical number of the card. A card without one differs from every card that has one.
std::string readCardNumber(Pkcs11Session& session) {
    return ASN1toCpsConverter::getHex(readFields(session, CpsObjectNames::CPS_ID_CARD), 1).value_or("");
}

/// Of a session on a card that must keep no login: the card may already have lost it, or left.
void tryToLogOut(Pkcs11Session& session) {
    try {
        session.logout();
    } catch (const Pkcs11Exception& failure) {
        logger.debug("No logout: {}", failure.what());
    }
}

} // namespace

template <class Read>
auto XipkiCpsWrapper::_read(Read read) {
    Pkcs11Session& session = _getToken();
    try {
        return read(session);
    } catch (const Pkcs11Exception& failure) {
        _tryClose();
        throw ReadError(failure);
    }
}

template <class Operation>
auto XipkiCpsWrapper::_onCardInUse(Operation operation) {
    try {
        return operation();
    } catch (const CardChanged&) {
        _tryClose();
        throw;
    } catch (const CpsException& failure) {
        // The failure may come of the card in use leaving its reader: the user is told so, and no other card is taken
        // for it.
        switch (_presenceOfCardInUse()) {
        case Presence::REMOVED:
            _tryClose();
            throw CardRemoved(failure);
        case Presence::CHANGED:
            _tryClose();
            throw CardChanged(failure);
        case Presence::THERE:
        case Presence::UNKNOWN:
            throw;
        }
        throw;
    }
}

std::unique_ptr<XipkiCpsWrapper> XipkiCpsWrapper::with(const std::string& modulePath) {
    return std::make_unique<XipkiCpsWrapper>(modulePath);
}

XipkiCpsWrapper::XipkiCpsWrapper(const std::string& modulePath) : pkcs11Module_(loadModule(modulePath)) {}

std::vector<CK_SLOT_ID> XipkiCpsWrapper::_getSlotMap(bool tokenPresent) const {
    std::vector<CK_SLOT_ID> slots = pkcs11Module_.slots(tokenPresent);
    logger.trace("Slots : {}", fmt::join(slots, ", "));
    return slots;
}

std::vector<model::CardReaderInfo> XipkiCpsWrapper::getAvailableReaders() const {
    logger.debug("getAvailableReaders()");
    try {
        const std::vector<CK_SLOT_ID> slots = _getSlotMap(false);
        const std::vector<CK_SLOT_ID> withCard = _getSlotMap(true);
        std::vector<model::CardReaderInfo> readers;
        for (const CK_SLOT_ID slot : slots) {
            const auto id = static_cast<std::int64_t>(slot);
            readers.push_back({.id = id,
                               .name = pkcs11Module_.slotDescription(slot),
                               .cardPresent = findSlot(withCard, id).has_value()});
        }
        logger.debug("{} readers found", readers.size());
        return readers;
    } catch (const Pkcs11Exception& failure) {
        throw ReaderNotFound(failure);
    }
}

support::PinRule XipkiCpsWrapper::getPinRule(std::int64_t readerId) const {
    CK_TOKEN_INFO token{};
    if (pkcs11Module_.tryCall(PKCS11_FUNCTION(C_GetTokenInfo), static_cast<CK_SLOT_ID>(readerId), &token) != CKR_OK)
        return {};
    return pinRuleOf(token);
}

CK_SLOT_ID XipkiCpsWrapper::_chooseSlot(std::optional<std::int64_t> readerId) const {
    try {
        const std::vector<CK_SLOT_ID> withCard = _getSlotMap(true);
        if (const auto slot = findSlot(withCard, readerId))
            return *slot;
        if (!readerId && withCard.size() == 1)
            return withCard.front();
        if (findSlot(_getSlotMap(false), readerId))
            throw CardNotFound();
        throw ReaderNotFound();
    } catch (const Pkcs11Exception& failure) {
        throw SessionError(returnValueName(failure.returnValue()), failure);
    }
}

void XipkiCpsWrapper::login(std::optional<std::int64_t> readerId, const std::optional<support::Secret>& pin) {
    const support::MutexLock held(mutex_);
    logger.debug("login({}, ****)", support::toString(readerId));
    _login(_chooseSlot(readerId), pin, false);
}

void XipkiCpsWrapper::loginAgain(std::optional<std::int64_t> readerId) {
    const support::MutexLock held(mutex_);
    logger.debug("loginAgain({})", support::toString(readerId));
    const std::optional<CK_SLOT_ID> slot = inUse_.slot();
    if (!slot) {
        _login(_chooseSlot(readerId), std::nullopt, false);
        return;
    }
    switch (_presenceOfCardInUse()) {
    case Presence::REMOVED:
        throw CardRemoved();
    case Presence::CHANGED:
        throw CardChanged();
    case Presence::THERE:
    case Presence::UNKNOWN:
        _login(*slot, std::nullopt, true);
    }
}

void XipkiCpsWrapper::_login(CK_SLOT_ID slot, const std::optional<support::Secret>& pin, bool ofCardInUse) {
    std::unique_ptr<Pkcs11Session> session;
    support::Secret kept;
    bool continued = false;
    try {
        session = std::make_unique<Pkcs11Session>(pkcs11Module_, slot);
        // A session that went with its card frees its handle, which the module may have given to the new one.
        inUse_.yieldHandleTo(*session);
        if (ofCardInUse)
            _requireCardInUse(*session);
        const bool given = pin && !pin->empty();
        if (given && !session->hasPinPad()) {
            if (const auto refusal = pinRuleOf(session->tokenInfo()).refusal(pin->reveal())) {
                logger.debug("login refused before the card: {}", *refusal);
                throw BadPin();
            }
        }
        continued = inUse_.continuesOn(*session);
        kept = continued ? inUse_.pin() : support::Secret();
        if (continued && given) {
            // The card would answer any PIN "already logged in". Another than the one it accepted is wrong, and
            // presenting it would only cost a try.
            if (!inUse_.isKeptPin(*pin))
                throw BadPin();
        } else if (session->isPinLocked()) {
            // Another PIN would be refused all the same.
            throw PinLocked();
        } else if (session->hasPinPad()) {
            session->login(support::Secret());
        } else if (given) {
            presentPin(*session, *pin);
            kept = *pin;
        } else if (pin || !session->isLoggedIn()) {
            // An empty PIN is not presented: it would use up a try.
            throw NoPin();
        }
    } catch (const Pkcs11Exception& failure) {
        logger.debug("login failed: {}", failure.what());
        if (session && slot == inUse_.slot() && inUse_.isToken(session->tokenInfo()))
            inUse_.forgetPin();
        throwLoginFailure(failure, pkcs11Module_, slot);
    }

    // Read before the card is put in use: else the first operation would take it for another one, and forget the PIN
    // that it has just accepted.
    support::Text number;
    try {
        if (continued)
            number = inUse_.number();
        else if (ofCardInUse)
            number = _requireCardInUse(*session);
        else
            number = readCardNumber(*session);
    } catch (const Pkcs11Exception& failure) {
        tryToLogOut(*session);
        throw ReadError(failure);
    } catch (const CpsException&) {
        throw;
    } catch (const support::Error& unreadable) {
        logger.debug("No card number: {}", unreadable.what());
    }
    _putInUse(slot, std::move(session), std::move(kept), std::move(number));
}

void XipkiCpsWrapper::_putInUse(CK_SLOT_ID slot, std::unique_ptr<Pkcs11Session> session, support::Secret pin,
                                support::Text number) {
    const bool sameReader = inUse_.slot() == slot;
    const std::unique_ptr<Pkcs11Session> before =
        inUse_.open(slot, std::move(session), std::move(pin), std::move(number));
    // No card but the card in use keeps a login. In the same reader the card before is gone, or is this one, whose
    // login the sessions share.
    if (before && !sameReader)
        tryToLogOut(*before);
    const support::MutexLock lock(readerInUseMutex_);
    readerInUse_ = slot;
}

std::optional<std::int64_t> XipkiCpsWrapper::getReaderInUse() const {
    const support::MutexLock lock(readerInUseMutex_);
    if (!readerInUse_)
        return std::nullopt;
    return static_cast<std::int64_t>(*readerInUse_);
}

XipkiCpsWrapper::Presence XipkiCpsWrapper::_presenceOfCardInUse() const {
    const std::optional<CK_SLOT_ID> slot = inUse_.slot();
    if (!slot)
        return Presence::UNKNOWN;
    CK_TOKEN_INFO token{};
    switch (pkcs11Module_.tryCall(PKCS11_FUNCTION(C_GetTokenInfo), *slot, &token)) {
    case CKR_OK:
        return inUse_.isToken(token) ? Presence::THERE : Presence::CHANGED;
    case CKR_TOKEN_NOT_PRESENT:
    case CKR_TOKEN_NOT_RECOGNIZED:
    case CKR_DEVICE_REMOVED:
    case CKR_SLOT_ID_INVALID:
        return Presence::REMOVED;
    default:
        return Presence::UNKNOWN;
    }
}

std::string XipkiCpsWrapper::_requireCardInUse(Pkcs11Session& session) {
    std::string number;
    bool same = inUse_.isToken(pkcs11Module_.tokenInfo(session.slot()));
    if (same) {
        try {
            number = readCardNumber(session);
        } catch (const Pkcs11Exception&) {
            throw;
        } catch (const support::Error& unreadable) {
            logger.debug("No card number: {}", unreadable.what());
        }
        same = inUse_.adoptNumber(number);
    }
    if (!same) {
        logger.debug("Another card than the card in use in reader {}", session.slot());
        // Whatever it was given, another card keeps no login.
        tryToLogOut(session);
        throw CardChanged();
    }
    return number;
}

bool XipkiCpsWrapper::hasToken() {
    const support::MutexLock held(mutex_);
    try {
        _getToken();
        _checkSameCardId();
        return true;
    } catch (const CpsException&) {
        return false;
    }
}

void XipkiCpsWrapper::close() {
    logger.debug("close()");
    const support::MutexLock held(mutex_);
    try {
        if (const auto session = inUse_.end())
            session->logout();
    } catch (const Pkcs11Exception& failure) {
        throw SessionError("Errreur lors de la fermeture de session CPx", failure);
    }
}

void XipkiCpsWrapper::_tryClose() {
    logger.trace("_tryClose()");
    if (const auto session = inUse_.end())
        tryToLogOut(*session);
}

Pkcs11Session& XipkiCpsWrapper::_getToken() {
    Pkcs11Session& session = inUse_.session();
    if (logger.isEnabled(support::LogLevel::Trace))
        logger.trace("{}", session.toString());
    return session;
}

void XipkiCpsWrapper::_checkSameCardId() {
    Pkcs11Session& session = _getToken();
    const std::string cardId = _read(readCardNumber);
    logger.trace("cardId : {}", cardId);
    if (!inUse_.adoptNumber(cardId)) {
        // The session is on another card now, which gets nothing of what was meant for the card in use.
        tryToLogOut(session);
        inUse_.end();
        throw CardChanged();
    }
}

std::optional<support::Bytes> XipkiCpsWrapper::findObject(const std::string& label) {
    const support::MutexLock held(mutex_);
    return _onCardInUse(
        [&]() REQUIRES(mutex_) { return _read([&](Pkcs11Session& session) { return findObjectOf(session, label); }); });
}

ASN1toCpsConverter::CardObjects XipkiCpsWrapper::_readNecessaryData() {
    using enum CpsObjectNames;
    _checkSameCardId();

    ASN1toCpsConverter::CardObjects objects;
    for (const CpsObjectNames object : {CPS_ID_CARD, CPS_NAME_PS, CPS_LANG_PS, CPS_INFO_PS, CPS_SIT_FACT})
        objects[name(object)] = _read([&](Pkcs11Session& session) { return readFields(session, object); });

    // Only an absent activity ends the list: a failed read must not pass for a holder with fewer activities.
    for (int number = 1; number <= MAX_ACTIVITIES; ++number) {
        const std::string label = name(CPS_ACTIVITY_XY_PS, number);
        const auto value = _read([&](Pkcs11Session& session) { return readObject(session, label); }).value;
        if (!value || value->empty())
            break;
        objects[label] = ASN1Decoder::read(*value);
    }
    return objects;
}

CpsCardInfo XipkiCpsWrapper::readInfo() {
    const support::MutexLock held(mutex_);
    logger.debug("readInfo()");
    return ASN1toCpsConverter::convert(_onCardInUse([&]() REQUIRES(mutex_) { return _readNecessaryData(); }));
}

std::optional<X509Certificate> XipkiCpsWrapper::getCertificate(std::optional<IgcZuzerAlias> role) {
    if (!role)
        return std::nullopt;
    const support::MutexLock held(mutex_);
    logger.debug("getCertificate({})", support::enumName(*role));
    return _onCardInUse([&]() REQUIRES(mutex_) {
        Pkcs11Session& session = _getToken();
        _checkSameCardId();
        try {
            return findCertificate(session, *role);
        } catch (const Pkcs11Exception& failure) {
            _tryClose();
            throw ReadError("Erreur lors de la recherche des certificats sur la carte CPx", failure);
        }
    });
}

support::Bytes XipkiCpsWrapper::sign(IgcZuzerAlias role, const support::Bytes& data) {
    const support::MutexLock held(mutex_);
    logger.debug("sign({},{})", support::enumName(role), data.size());
    return _onCardInUse([&]() REQUIRES(mutex_) {
        Pkcs11Session& session = _getToken();
        _checkSameCardId();
        try {
            support::Bytes signature =
                signWithKeyOf(role, session, data, [&]() REQUIRES(mutex_) { return _logInAgain(session); });
            // Trace only: a signed challenge proves its holder's identity to whoever presents it.
            if (logger.isEnabled(support::LogLevel::Trace))
                logger.trace("Signature : {}", support::toBase64(signature));
            return signature;
        } catch (const Pkcs11Exception& failure) {
            _tryClose();
            throw SignError("Erreur lors de la signature avec l'alias " + support::toString(role), failure);
        }
    });
}

bool XipkiCpsWrapper::_logInAgain(Pkcs11Session& session) {
    const support::Secret& pin = inUse_.pin();
    if (pin.empty() && !session.hasPinPad())
        return false;
    // Its number is read before and after: a swap also ends the login, and one holder's PIN must never reach the card
    // of another, nor another card sign in its place.
    _requireCardInUse(session);
    session.login(pin);
    _requireCardInUse(session);
    return true;
}

} // namespace cps
