#include "igcsante/CertificateFetcher.h"

#include "support/Log.h"

namespace igcsante {
namespace {

const support::Logger logger{"fr.dizirizadev.igcsante.CertificateFetcher"};

} // namespace

CertificateFetcher::CertificateFetcher() {
    logger.info("CertificateFetcher for the Qt Network HTTP client");
}

} // namespace igcsante
