/*
 * Provides what the card tests compare the agent with: software tokens filled by command line
 * tools, another holder of a session, a spy that counts logins, and a check of signatures made
 * apart from the card code. The objects of a card go from hexadecimal in a JSON fixture, through
 * fromHex, to files that store() has written to the token. The tools find the tokens through the
 * environment, so a SoftHsmToken must exist before its module is used.
 */
#include "cps/Peers.h"

#include "platform/Files.h"

#include <nlohmann/json.hpp>
#include <openssl/sha.h>
#include <openssl/x509.h>

namespace test {
#ifndef _WIN32
namespace {

// Gives what the command printed, or throws with its error output if it ends with another status
// than 0. A shell runs it, so callers quote their own arguments. The folder goes on return, after
// the output has been read.
std::string run(const std::string& command) {
    const TemporaryFolder folder;
    const std::string out = folder.path() / "out";
    const std::string errors = folder.path() / "errors";
    if (std::system(fmt::format("{} >'{}' 2>'{}'", command, out, errors).c_str()) != 0)
        throw std::runtime_error(command + " failed: " + platform::readFile(errors));
    return platform::readFile(out);
}

} // namespace
#endif

support::Bytes fromHex(std::string_view hex) {
    const std::string digits = support::replaceAll(hex, " ", "");
    support::Bytes bytes;
    // Two digits make a byte once the blanks are gone: "302F 300B" gives 30, 2F, 30, 0B. The
    // number of digits must be even.
    for (std::size_t at = 0; at < digits.size(); at += 2)
        bytes.push_back(static_cast<std::uint8_t>(std::stoi(digits.substr(at, 2), nullptr, 16)));
    return bytes;
}

std::map<std::string, support::Bytes> fixtureCardObjects() {
    const auto json = nlohmann::json::parse(platform::readFile(fixture("cps/objects.json")));
    std::map<std::string, support::Bytes> objects;
    for (const auto& [label, hex] : json.items())
        objects[label] = fromHex(hex.get<std::string>());
    return objects;
}

OtherProgram::OtherProgram(const std::string& modulePath, CK_SLOT_ID slot, std::string_view pin)
    : module_(modulePath), session_(module_, slot) {
    // The login lasts as long as the object does, through the session that it holds.
    session_.login(support::Secret(pin));
}

#ifndef _WIN32
const SoftHsmToken& SoftHsmToken::instance() {
    // Built at the first call and shared until the process ends, since each card costs two RSA key
    // pairs and several commands. Tests must leave its content as they found it.
    static const SoftHsmToken token({{"CPS", "1234", fixtureCardObjects()}});
    return token;
}

const SoftHsmToken& SoftHsmToken::twoHolders() {
    std::map<std::string, support::Bytes> other = fixtureCardObjects();
    const auto replace = [&](const char* label, std::string_view from, std::string_view to) {
        const std::string text = support::replaceAll(support::asText(other.at(label)), from, to);
        other[label] = support::toBytes(text);
    };
    // The length is given because the bytes hold NULs, at which a plain literal would stop. Both
    // replacements keep the size, so lengths encoded around them stay right.
    replace("CPS_ID_CARD", std::string_view("\x29\x00\x00\x00\x42", 5), std::string_view("\x29\x00\x00\x00\x43", 5));
    replace("CPS_NAME_PS", "DUPONT", "MOREAU");
    static const SoftHsmToken tokens({{"CPS", "1234", fixtureCardObjects()}, {"CPS 2", "4321", other}});
    return tokens;
}

std::string SoftHsmToken::modulePath() {
    return SOFTHSM_MODULE;
}

SoftHsmToken::SoftHsmToken(const std::vector<Card>& cards)
    : configuration_("SOFTHSM2_CONF", (folder_.path() / "softhsm2.conf").string()) {
    // The folder and the configuration must be there before the first tool runs. Each card then
    // takes the next free slot.
    std::filesystem::create_directory(folder_.path() / "tokens");
    folder_.write("softhsm2.conf", "directories.tokendir = " + (folder_.path() / "tokens").string() + '\n');
    for (const Card& card : cards) {
        run(fmt::format(SOFTHSM_UTIL " --init-token --free --label '{}' --pin {} --so-pin 12345678", card.label,
                        card.pin));
        store(card);
    }
}

void SoftHsmToken::store(const Card& card) const {
    const auto write = [&](const std::string& file, std::string_view type, std::string_view label,
                           std::string_view id) {
        run(fmt::format(PKCS11_TOOL " --module '{}' --token-label '{}' --login --pin {} --write-object '{}' --type {} "
                                    "--label '{}' {}",
                        modulePath(), card.label, card.pin, file, type, label, id));
    };
    // A key and its certificate have different labels and are tied by their common id. The two
    // files are written over at the next call, once they have been stored.
    const auto storeKey = [&](std::string_view keyLabel, std::string_view certificateLabel, std::string_view id) {
        const std::string key = folder_.path() / "key";
        const std::string certificate = folder_.path() / "certificate";
        run(fmt::format(OPENSSL_TOOL
                        " req -x509 -newkey rsa:2048 -nodes -subj /CN={} -keyout '{}' -outform DER -out '{}'",
                        keyLabel, key, certificate));
        write(key, "privkey", keyLabel, id);
        write(certificate, "cert", certificateLabel, id);
    };
    storeKey("CPS_PRIV_AUT", "Certificat Authentification CPS", "--id 01");
    storeKey("CPS_PRIV_SIG", "Certificat de Signature CPS", "--id 02");
    for (const auto& [label, value] : card.objects)
        write(folder_.write("object", support::asText(value)), "data", label, "");
}

CK_SLOT_ID SoftHsmToken::slotOf(std::string_view label) const {
    const cps::Pkcs11Module module(modulePath());
    // The label in the token is padded with blanks, hence the trim. It is compared whole, so "CPS"
    // does not match "CPS 2".
    for (const CK_SLOT_ID slot : module.slots(true)) {
        const CK_TOKEN_INFO token = module.tokenInfo(slot);
        if (support::trim(support::asText(token.label)) == label)
            return slot;
    }
    throw std::runtime_error(fmt::format("No SoftHSM2 token labelled {}", label));
}

SpiedModule::SpiedModule(const std::string& modulePath)
    : module_("PKCS11SPY", modulePath), output_("PKCS11SPY_OUTPUT", (folder_.path() / "calls").string()) {}

std::string SpiedModule::spyPath() {
    return PKCS11_SPY;
}

// Counts the logins since the previous call: with 3 in the file, then 5, it answers 3, then 2. The
// line end in the pattern keeps out longer function names.
std::size_t SpiedModule::logins() const {
    const std::string calls = platform::readFile(folder_.path() / "calls");
    std::size_t count = 0;
    for (std::size_t at = 0; (at = calls.find(": C_Login\n", at)) != std::string::npos; ++at)
        ++count;
    return count - std::exchange(counted_, count);
}

std::string pkcs11Tool(const std::string& module, const std::string& arguments) {
    return run(fmt::format(PKCS11_TOOL " --module '{}' --login --pin 1234 {}", module, arguments));
}
#endif

// Recovers what was signed with the certificate's public key and compares it with the form due for
// the role, so a signature in the other role's form is refused.
bool verifies(const cps::X509Certificate& certificate, cps::IgcZuzerAlias role, const support::Bytes& data,
              const support::Bytes& signature) {
    // OpenSSL's own verification knows only the second form, with NULL parameters.
    support::Bytes expected =
        fromHex(role == cps::IgcZuzerAlias::AUTHENTIFICATION ? "302F 300B 0609608648016503040201 0420"
                                                             : "3031 300D 0609608648016503040201 0500 0420");
    // The prefix announces the digest that follows: 2F is 47, for 13 bytes of algorithm, 2 of
    // header and 32 of digest. NULL adds two, hence 31.
    expected.resize(expected.size() + SHA256_DIGEST_LENGTH);
    SHA256(data.data(), data.size(), &expected[expected.size() - SHA256_DIGEST_LENGTH]);

    // d2i_X509 moves the pointer it is given, so it gets a copy.
    const std::uint8_t* der = certificate.getEncoded().data();
    const std::shared_ptr<X509> x509(d2i_X509(nullptr, &der, static_cast<long>(certificate.getEncoded().size())),
                                     X509_free);
    const std::shared_ptr<EVP_PKEY_CTX> context(EVP_PKEY_CTX_new(X509_get0_pubkey(x509.get()), nullptr),
                                                EVP_PKEY_CTX_free);
    // Room for a key of up to 4096 bits; the call then sets the size really recovered.
    support::Bytes block(512);
    std::size_t size = block.size();
    if (EVP_PKEY_verify_recover_init(context.get()) <= 0 ||
        EVP_PKEY_verify_recover(context.get(), block.data(), &size, signature.data(), signature.size()) <= 0)
        return false;
    block.resize(size);
    return block == expected;
}

} // namespace test
