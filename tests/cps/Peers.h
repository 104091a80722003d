#pragma once

// What nobody here wrote, to check our own code against: SoftHSM2, OpenSC's pkcs11-tool and OpenSSL.

#include "common/TestSupport.h"
#include "cps/IgcZuzerAlias.h"
#include "cps/security/X509Certificate.h"
#include "cps/xipki/Pkcs11Session.h"

#include <map>

namespace test {

/// Two digits a byte; blanks are skipped.
support::Bytes fromHex(std::string_view hex);

/// The data objects of the card in tests/fixtures/cps/, by label. Its record is record.json.
std::map<std::string, support::Bytes> fixtureCardObjects();

/// SoftHSM2 tokens that hold CPS cards, each with the keys 01 (authentication) and 02 (signature).
class SoftHsmToken {
public:
    /// The fixture card, with the PIN 1234, in the module's first slot. A process has this or `twoHolders`, since the
    /// module reads its tokens only when it is initialised.
    static const SoftHsmToken& instance();
    /// Also the card of another holder, whose token is labelled "CPS 2": the fixture card with the number 2900000043,
    /// the name MOREAU and the PIN 4321.
    static const SoftHsmToken& twoHolders();
    static std::string modulePath();

    /// The slot of the token of that label.
    CK_SLOT_ID slotOf(std::string_view label) const;

private:
    struct Card {
        std::string label;
        std::string pin;
        std::map<std::string, support::Bytes> objects;
    };

    explicit SoftHsmToken(const std::vector<Card>& cards);
    void store(const Card& card) const;

    TemporaryFolder folder_;
    ScopedEnvironment configuration_;
};

/// Another program of this process that logs a card in and keeps it so while it lives, as a second application or a
/// PIN pad would: a login whose PIN the agent never saw.
class OtherProgram {
public:
    OtherProgram(const std::string& modulePath, CK_SLOT_ID slot, std::string_view pin);

private:
    cps::Pkcs11Module module_;
    cps::Pkcs11Session session_;
};

/// The module of the path, with every call logged by OpenSC's pkcs11-spy while it lives.
class SpiedModule {
public:
    explicit SpiedModule(const std::string& modulePath);

    static std::string spyPath();
    /// Since the start, or the last time.
    std::size_t logins() const;

private:
    TemporaryFolder folder_;
    ScopedEnvironment module_;
    ScopedEnvironment output_;
    mutable std::size_t counted_ = 0;
};

/// Runs pkcs11-tool on a module, logged in with the PIN 1234, and gives its standard output. Throws when it fails.
std::string pkcs11Tool(const std::string& module, const std::string& arguments);

/// Whether the signature opens, under the certificate's key, on the SHA-256 DigestInfo of the data in the role's form.
bool verifies(const cps::X509Certificate& certificate, cps::IgcZuzerAlias role, const support::Bytes& data,
              const support::Bytes& signature);

} // namespace test
