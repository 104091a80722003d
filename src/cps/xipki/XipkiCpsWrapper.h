#pragma once

#include "cps/IgcZuzerAlias.h"
#include "cps/asn1/ASN1toCpsConverter.h"
#include "cps/model/CardReaderInfo.h"
#include "cps/security/X509Certificate.h"
#include "cps/xipki/CardInUse.h"
#include "support/Mutex.h"
#include "support/PinRule.h"

#include <memory>

namespace cps {

/// The CPS cards behind their PKCS#11 module: the readers, the card in use with its logged-in session, and what is read
/// and signed through it. Every card operation is made on the card in use, or fails: no other card is ever taken for
/// it, and no card but the card in use is left logged in.
/// Every operation but the reader listing takes the wrapper's lock for its whole length, so that two never overlap.
///
/// What a new login may cure is raised as one of the XipkiCpsExceptions, and a failed PKCS#11 call ends the session
/// first. What it cannot, such as an object that the card lacks, is a plain support::Error.
class XipkiCpsWrapper {
public:
    /// Throws ModuleNotFound.
    static std::unique_ptr<XipkiCpsWrapper> with(const std::string& modulePath);
    explicit XipkiCpsWrapper(const std::string& modulePath);

    std::vector<model::CardReaderInfo> getAvailableReaders() const;
    /// What a PIN must be for the card in that reader, as far as its module says; digits alone without a card.
    support::PinRule getPinRule(std::int64_t readerId) const;

    /// On that reader, or on the only one that holds a card. The card that accepts it becomes the card in use, and the
    /// card in use before, when it is another, is logged out. Without a PIN it succeeds only with a PIN pad or while
    /// the card is still logged in. A card still logged in with the PIN it accepted here is not given another: a PIN
    /// is checked against that one; logged in otherwise, the card checks it. A PIN that breaks the card's PinRule is
    /// refused as a wrong one and never presented. After a failure the card in use is the one it was, session and all.
    void login(std::optional<std::int64_t> readerId, const std::optional<support::Secret>& pin) EXCLUDES(mutex_);
    /// As `login` without a PIN, but on the card in use, in its reader, once its number says that it is that card;
    /// on that reader or the only card when there is no card in use yet. Raises CardRemoved or CardChanged when the
    /// card in use has left its reader or another stands there.
    void loginAgain(std::optional<std::int64_t> readerId) EXCLUDES(mutex_);
    /// The reader of the card in use, if any. It never waits for a card operation.
    std::optional<std::int64_t> getReaderInUse() const EXCLUDES(readerInUseMutex_);
    /// Whether there is a session, on the card in use.
    bool hasToken() EXCLUDES(mutex_);
    /// Logs the card in use out and ends its session; it stays the card in use.
    void close() EXCLUDES(mutex_);

    std::optional<support::Bytes> findObject(const std::string& label) EXCLUDES(mutex_);
    CpsCardInfo readInfo() EXCLUDES(mutex_);
    std::optional<X509Certificate> getCertificate(std::optional<IgcZuzerAlias> role) EXCLUDES(mutex_);
    support::Bytes sign(IgcZuzerAlias role, const support::Bytes& data) EXCLUDES(mutex_);

private:
    enum class Presence { THERE, REMOVED, CHANGED, UNKNOWN };

    std::vector<CK_SLOT_ID> _getSlotMap(bool tokenPresent) const;
    CK_SLOT_ID _chooseSlot(std::optional<std::int64_t> readerId) const;

    /// `ofCardInUse`: the login must be made on the card in use, whose number is checked before and after.
    void _login(CK_SLOT_ID slot, const std::optional<support::Secret>& pin, bool ofCardInUse) REQUIRES(mutex_);
    void _putInUse(CK_SLOT_ID slot, std::unique_ptr<Pkcs11Session> session, support::Secret pin, support::Text number)
        REQUIRES(mutex_);
    /// Whether the card in use stands in its reader, as far as the token tells.
    Presence _presenceOfCardInUse() const REQUIRES(mutex_);
    /// The number of the card of the session, which must be the card in use: else the session is logged out, and
    /// CardChanged raised for the caller to give it up.
    std::string _requireCardInUse(Pkcs11Session& session) REQUIRES(mutex_);
    /// Runs a card operation; a failure that comes of the card in use leaving its reader is told as such.
    template <class Operation>
    auto _onCardInUse(Operation operation) REQUIRES(mutex_);
    /// Gives the card in use its PIN again, in the session whose login has lapsed.
    bool _logInAgain(Pkcs11Session& session) REQUIRES(mutex_);
    /// Of the card in use: the failure was on it.
    void _tryClose() REQUIRES(mutex_);
    Pkcs11Session& _getToken() REQUIRES(mutex_);
    void _checkSameCardId() REQUIRES(mutex_);
    /// Runs a read on the session in use; a PKCS#11 failure ends the session and is raised as a ReadError.
    template <class Read>
    auto _read(Read read) REQUIRES(mutex_);
    ASN1toCpsConverter::CardObjects _readNecessaryData() REQUIRES(mutex_);

    const Pkcs11Module pkcs11Module_;
    support::Mutex mutex_;
    CardInUse inUse_ GUARDED_BY(mutex_);
    /// That of inUse_, for those who must not wait for a card operation.
    mutable support::Mutex readerInUseMutex_;
    std::optional<CK_SLOT_ID> readerInUse_ GUARDED_BY(readerInUseMutex_);
};

} // namespace cps
