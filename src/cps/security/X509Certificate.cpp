#include "cps/security/X509Certificate.h"

#include "support/Error.h"

#include <openssl/err.h>
#include <openssl/x509.h>

namespace cps {

X509Certificate X509Certificate::parse(std::span<const std::uint8_t> der) {
    const std::uint8_t* end = der.data();
    X509* parsed = d2i_X509(nullptr, &end, static_cast<long>(der.size()));
    if (!parsed) {
        // The queue is per thread, and the backend link's TLS would take a stale entry for its own.
        ERR_clear_error();
        throw support::Error("Certificat X.509 illisible");
    }
    X509_free(parsed);
    return X509Certificate({der.data(), end});
}

} // namespace cps
