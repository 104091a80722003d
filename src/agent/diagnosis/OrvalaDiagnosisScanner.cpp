#include "agent/diagnosis/OrvalaDiagnosisScanner.h"

#include "agent/diagnosis/InternetProbe.h"
#include "cps/CpsFacade.h"
#include "support/Attempt.h"
#include "support/Url.h"
#include "vitale/VitaleFacade.h"

#include <QUrl>

namespace agent {
namespace {

const support::Logger logger{"fr.dizirizadev.agent.diagnosis.OrvalaDiagnosisScanner"};

constexpr std::chrono::seconds PROBE_TIMEOUT(10);

/// Errs on the side of masking, but for the choice of the PIN provider, which support needs to see.
bool namesSecret(std::string_view key) {
    constexpr std::string_view WORDS[] = {"auth", "basic", "credential", "key",  "pass",
                                          "pin",  "pwd",   "secret",     "token"};
    const std::string name = support::replaceAll(support::toLower(key), "pinprovider", "");
    return std::ranges::any_of(WORDS, [&](std::string_view word) { return support::contains(name, word); });
}

} // namespace

OrvalaDiagnosisScanner::OrvalaDiagnosisScanner(cps::CpsFacade* cpsFacade, vitale::VitaleFacade* vitaleFacade,
                                               const std::string& probeUrl,
                                               const support::ProcessProperties& properties)
    : cpsFacade_(cpsFacade), vitaleFacade_(vitaleFacade), probeUrl_(support::withoutUserInfo(probeUrl)),
      properties_(properties) {}

std::string OrvalaDiagnosisScanner::probeUrlFor(const support::Text& configured, const std::string& backendUrl) {
    if (configured && !configured->empty() && *configured != "null")
        return *configured;
    const QUrl backend(QString::fromStdString(backendUrl));
    QUrl probe;
    probe.setScheme(backend.scheme() == "ws" ? "http" : "https");
    probe.setHost(backend.host());
    probe.setPort(backend.port());
    probe.setPath("/");
    return probe.toString().toStdString();
}

OrxScanReport OrvalaDiagnosisScanner::check() const {
    return {.cps = checkCps(),
            .vitale = checkVitale(),
            .internetOk = checkInternet(),
            .internetProbeUrl = probeUrl_,
            .system = systemProperties()};
}

OrxScanReport::CpsInfo OrvalaDiagnosisScanner::checkCps() const {
    OrxScanReport::CpsInfo info;
    info.cpsBeanAvailable = support::attempt(logger, [&] {
        if (!cpsFacade_)
            throw support::Error("No CPS facade available");
        info.cpsReaders = cpsFacade_->getAvailableReaders();
    });
    return info;
}

OrxScanReport::VitaleInfo OrvalaDiagnosisScanner::checkVitale() const {
    OrxScanReport::VitaleInfo info;
    info.vitaleBeanAvailable = support::attempt(logger, [&] {
        if (!vitaleFacade_)
            throw support::Error("No Vitale facade available");
        info.vitaleReaders = vitaleFacade_->getAvailableReaders().cardReaders;
        info.informationApi = vitaleFacade_->getInformationsAPI();
    });
    return info;
}

bool OrvalaDiagnosisScanner::checkInternet() const {
    int status = -1;
    if (support::attempt(logger, [&] { status = probeStatus(probeUrl_, PROBE_TIMEOUT); }))
        logger.debug("{} status is {}", probeUrl_, status);
    return status > 0;
}

support::TextMap OrvalaDiagnosisScanner::systemProperties() const {
    logger.debug("load system properties");
    support::TextMap shown;
    for (const auto& [key, value] : properties_.all())
        shown.emplace_back(key, namesSecret(key) ? std::string(support::MASK) : support::withoutUserInfo(value));
    return shown;
}

} // namespace agent
