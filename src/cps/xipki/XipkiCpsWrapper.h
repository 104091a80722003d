#pragma once

#include "cps/IgcZuzerAlias.h"
#include "cps/asn1/ASN1toCpsConverter.h"
#include "cps/model/CardReaderInfo.h"
#include "cps/security/X509Certificate.h"
#include "cps/xipki/CardLogin.h"
#include "support/Mutex.h"
#include "support/PinRule.h"

#include <memory>

namespace cps {

/// The CPS cards behind their PKCS#11 module: the readers, a logged-in session on each card, the one in use, and what
/// is read and signed through it.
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

    /// On that reader, or on the only one that holds a card. Without a PIN it succeeds only with a PIN pad or while
    /// the card is still logged in. A card still logged in with the PIN it accepted here is not given another: a PIN
    /// is checked against that one; logged in otherwise, the card checks it. A PIN that breaks the card's PinRule is
    /// refused as a wrong one and never presented. After a failure the session in use stays, and so does all that is
    /// known of every other card.
    void login(std::optional<std::int64_t> readerId, const std::optional<support::Secret>& pin) EXCLUDES(mutex_);
    /// Whether there is a session, on the card last seen.
    bool hasToken() EXCLUDES(mutex_);
    /// Logs every card out.
    void close() EXCLUDES(mutex_);

    std::optional<support::Bytes> findObject(const std::string& label) EXCLUDES(mutex_);
    CpsCardInfo readInfo() EXCLUDES(mutex_);
    std::optional<X509Certificate> getCertificate(std::optional<IgcZuzerAlias> role) EXCLUDES(mutex_);
    support::Bytes sign(IgcZuzerAlias role, const support::Bytes& data) EXCLUDES(mutex_);

private:
    struct DataObject {
        bool exists = false;
        std::optional<support::Bytes> value{};
    };

    std::vector<CK_SLOT_ID> _getSlotMap(bool tokenPresent) const;
    CK_SLOT_ID _chooseSlot(std::optional<std::int64_t> readerId) const;

    void _recordCard() REQUIRES(mutex_);
    /// Of every card.
    void _close() REQUIRES(mutex_);
    /// Of the card in use.
    void _tryClose() REQUIRES(mutex_);
    Pkcs11Session& _getToken() REQUIRES(mutex_);
    void _checkSameCardId() REQUIRES(mutex_);
    std::string _readCardId() REQUIRES(mutex_);
    DataObject _readObject(const std::string& label) REQUIRES(mutex_);
    std::optional<support::Bytes> _findObject(const std::string& label) REQUIRES(mutex_);
    ASN1Decoder::FieldMap _readFields(CpsObjectNames object) REQUIRES(mutex_);
    ASN1toCpsConverter::CardObjects _readNecessaryData() REQUIRES(mutex_);

    const Pkcs11Module pkcs11Module_;
    support::Mutex mutex_;
    CardLogins logins_ GUARDED_BY(mutex_);
};

} // namespace cps
