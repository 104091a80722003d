#include "agent/diagnosis/OrxScanReport.h"

#include "support/Json.h"

namespace agent {

std::string OrxScanReport::toIndentedJson(const platform::OperatingSystem& os) const {
    support::Json json = support::toJson(*this, support::Absent::LEFT_OUT);
    json["cps"]["ok"] = cps.isOk();
    json["vitale"]["ok"] = vitale.isOk();
    return support::writeIndentedJson(json, os.isWindows() ? "\r\n" : "\n");
}

} // namespace agent
