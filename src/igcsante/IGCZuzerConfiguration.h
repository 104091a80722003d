#pragma once

#include "igcsante/CertificateFetcher.h"

#include <memory>

namespace igcsante {

class IGCZuzerConfiguration {
public:
    static std::unique_ptr<CertificateFetcher> httpGetter() { return std::make_unique<CertificateFetcher>(); }
};

} // namespace igcsante
