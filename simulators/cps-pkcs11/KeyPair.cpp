/*
 * Makes an RSA key, a self-signed certificate for it and PKCS#1 v1.5 signatures, all with OpenSSL.
 * Everything gets the key through key(), so the certificate always matches the signatures. A
 * failed OpenSSL step that passes through check is thrown as a std::runtime_error.
 */
#include "KeyPair.h"

#include <openssl/rsa.h>
#include <openssl/x509.h>
#include <stdexcept>

namespace cps_simulator {
namespace {

constexpr long YEAR = 365L * 24 * 3600;

void check(bool succeeded) {
    if (!succeeded)
        throw std::runtime_error("OpenSSL failed");
}

// Tests for null before taking ownership, so callers use the result without a test of their own.
template <class T>
auto owned(T* object, void (*free)(T*)) {
    check(object != nullptr);
    return std::unique_ptr<T, void (*)(T*)>(object, free);
}

} // namespace

EVP_PKEY* KeyPair::key() {
    if (!key_)
        key_ = owned(EVP_RSA_gen(SIGNATURE_SIZE * 8), EVP_PKEY_free);
    return key_.get();
}

// The name counts only at the first call; later calls return the stored certificate whatever name
// they pass.
const Bytes& KeyPair::certificate(const std::string& commonName) {
    if (!certificate_.empty())
        return certificate_;

    const auto x509 = owned(X509_new(), X509_free);
    X509_NAME* name = X509_get_subject_name(x509.get());
    const auto* text = reinterpret_cast<const unsigned char*>(commonName.c_str());
    // Subject and issuer are the same name, as the certificate signs itself. X509_sign comes last
    // because it covers the fields set before it.
    check(X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8, text, -1, -1, 0) &&
          X509_set_issuer_name(x509.get(), name) && X509_set_version(x509.get(), X509_VERSION_3) &&
          ASN1_INTEGER_set(X509_get_serialNumber(x509.get()), 1) &&
          X509_gmtime_adj(X509_getm_notBefore(x509.get()), -YEAR) &&
          X509_gmtime_adj(X509_getm_notAfter(x509.get()), 2 * YEAR) && X509_set_pubkey(x509.get(), key()) &&
          X509_sign(x509.get(), key(), EVP_sha256()));

    // The call with null only measures. The second one advances the pointer it is given, hence the
    // separate `out`.
    certificate_.resize(static_cast<std::size_t>(i2d_X509(x509.get(), nullptr)));
    unsigned char* out = certificate_.data();
    i2d_X509(x509.get(), &out);
    return certificate_;
}

Bytes KeyPair::signBlock(const Bytes& block) {
    const auto context = owned(EVP_PKEY_CTX_new(key(), nullptr), EVP_PKEY_CTX_free);
    Bytes signature(SIGNATURE_SIZE);
    std::size_t size = signature.size();
    // With no digest set, OpenSSL adds padding but no DigestInfo, so a caller who wants one must
    // put it in the block.
    check(EVP_PKEY_sign_init(context.get()) > 0 &&
          EVP_PKEY_sign(context.get(), signature.data(), &size, block.data(), block.size()) > 0);
    return signature;
}

Bytes KeyPair::signWithSha256(const Bytes& message) {
    const auto context = owned(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    Bytes signature(SIGNATURE_SIZE);
    std::size_t size = signature.size();
    check(EVP_DigestSignInit(context.get(), nullptr, EVP_sha256(), nullptr, key()) > 0 &&
          EVP_DigestSign(context.get(), signature.data(), &size, message.data(), message.size()) > 0);
    return signature;
}

} // namespace cps_simulator
