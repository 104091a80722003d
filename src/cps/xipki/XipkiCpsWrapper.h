#pragma once

#include "cps/IgcZuzerAlias.h"
#include "cps/asn1/ASN1toCpsConverter.h"
#include "cps/model/CardReaderInfo.h"
#include "cps/security/X509Certificate.h"
#include "cps/xipki/CardLogin.h"
#include "support/PinRule.h"

#include <memory>
#include <mutex>

namespace cps {

/// The CPS card behind its PKCS#11 module: the readers, one logged-in session, and what is read and signed through it.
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
    /// is checked against that one. A PIN that breaks the card's PinRule is refused as a wrong one and never presented.
    /// After a failure the current session stays in use.
    void login(std::optional<std::int64_t> readerId, const std::optional<support::Secret>& pin);
    /// Whether there is a session, on the card last seen.
    bool hasToken();
    void close();

    std::optional<support::Bytes> findObject(const std::string& label);
    CpsCardInfo readInfo();
    std::optional<X509Certificate> getCertificate(std::optional<IgcZuzerAlias> role);
    support::Bytes sign(IgcZuzerAlias role, const support::Bytes& data);

private:
    struct DataObject {
        bool exists = false;
        std::optional<support::Bytes> value{};
    };

    std::vector<CK_SLOT_ID> _getSlotMap(bool tokenPresent) const;
    CK_SLOT_ID _chooseSlot(std::optional<std::int64_t> readerId) const;

    // These need the lock.
    void _close();
    void _tryClose();
    Pkcs11Session& _getToken();
    void _checkSameCardId();
    std::string _readCardId();
    DataObject _readObject(const std::string& label);
    std::optional<support::Bytes> _findObject(const std::string& label);
    ASN1Decoder::FieldMap _readFields(CpsObjectNames object);
    ASN1toCpsConverter::CardObjects _readNecessaryData();

    const Pkcs11Module pkcs11Module_;
    std::mutex mutex_;
    CardLogin login_;
};

} // namespace cps
