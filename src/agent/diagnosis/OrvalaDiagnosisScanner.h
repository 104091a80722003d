#pragma once

#include "agent/diagnosis/OrxScanReport.h"
#include "support/ProcessProperties.h"

namespace cps {
class CpsFacade;
}
namespace vitale {
class VitaleFacade;
}

namespace agent {

/// Checks the two card sides and the access to the internet, for the tray's diagnosis item.
class OrvalaDiagnosisScanner {
public:
    /// `configured` when it is set, as it stands (the scanner drops its credentials); else the root of the backend's
    /// host, which the agent must reach anyway, over https for a wss backend and http for a ws one, without the
    /// backend's credentials.
    static std::string probeUrlFor(const support::Text& configured, const std::string& backendUrl);

    /// A null facade is one that could not be made. What is given must outlive the scanner. The probe sends no
    /// credentials, even those that `probeUrl` holds.
    OrvalaDiagnosisScanner(cps::CpsFacade* cpsFacade, vitale::VitaleFacade* vitaleFacade, const std::string& probeUrl,
                           const support::ProcessProperties& properties);

    /// A step that fails is logged and recorded in the report. It waits for the readers and the network, so it does
    /// not belong on the GUI thread.
    OrxScanReport check() const;

private:
    OrxScanReport::CpsInfo checkCps() const;
    OrxScanReport::VitaleInfo checkVitale() const;
    bool checkInternet() const;
    support::TextMap systemProperties() const;

    cps::CpsFacade* cpsFacade_;
    vitale::VitaleFacade* vitaleFacade_;
    std::string probeUrl_;
    const support::ProcessProperties& properties_;
};

} // namespace agent
