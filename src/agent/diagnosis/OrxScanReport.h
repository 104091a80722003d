#pragma once

#include "cps/model/CardReaderInfo.h"
#include "cps/model/CpsCardInfo.h"
#include "platform/System.h"
#include "vitale/model/CardReaderInfo.h"
#include "vitale/model/InformationAPI.h"

namespace agent {

/// What one diagnosis found. Users send it to their support, so it holds no secret.
struct OrxScanReport {
    struct CpsInfo {
        ORVALA_RECORD(CpsInfo, "OrxScanReport.CpsInfo");
        ORVALA_FIELD(support::Text, filePath);
        ORVALA_FIELD(bool, cpsBeanAvailable);
        ORVALA_FIELD(std::optional<std::vector<::cps::model::CardReaderInfo>>, cpsReaders);
        ORVALA_FIELD(std::optional<::cps::CpsCardInfo>, cardInfo);

        bool isOk() const { return cpsBeanAvailable && cpsReaders && !cpsReaders->empty(); }
    };

    struct VitaleInfo {
        ORVALA_RECORD(VitaleInfo, "OrxScanReport.VitaleInfo");
        ORVALA_FIELD(bool, vitaleBeanAvailable);
        ORVALA_FIELD(std::optional<std::vector<::vitale::model::CardReaderInfo>>, vitaleReaders);
        ORVALA_FIELD(std::optional<::vitale::model::InformationAPI>, informationApi);

        bool isOk() const { return vitaleBeanAvailable; }
    };

    ORVALA_RECORD(OrxScanReport, "OrxScanReport");
    ORVALA_FIELD(CpsInfo, cps);
    ORVALA_FIELD(VitaleInfo, vitale);
    ORVALA_FIELD(bool, internetOk);
    /// What the internet probe asked, so that whoever reads "internetOk" knows what it means.
    ORVALA_FIELD(std::string, internetProbeUrl);
    /// The process properties, sorted by key.
    ORVALA_FIELD(support::TextMap, system);

    /// Absent members are left out, and each card side ends with its "ok". Lines end as they do on `os`.
    std::string toIndentedJson(const platform::OperatingSystem& os = platform::OperatingSystem::current()) const;
};

} // namespace agent
