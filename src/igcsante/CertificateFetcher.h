#pragma once

#include "cps/security/X509Certificate.h"

#include <chrono>

namespace igcsante {

/// Holds what fetching the certificates of the national health PKI (IGC Santé) needs. It fetches nothing yet.
class CertificateFetcher {
public:
    struct RequestConfig {
        std::chrono::seconds connectTimeout;
        std::chrono::seconds responseTimeout;
        std::chrono::seconds connectionRequestTimeout;
    };

    static constexpr RequestConfig REQUEST_CONFIG{.connectTimeout = std::chrono::seconds(5),
                                                  .responseTimeout = std::chrono::seconds(5),
                                                  .connectionRequestTimeout = std::chrono::seconds(5)};
    static constexpr auto CERTIFICATE_FACTORY = &cps::X509Certificate::parse;

    CertificateFetcher();
};

} // namespace igcsante
