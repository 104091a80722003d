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
        ORVALA_FIELDS(
            (support::Text, filePath),
            (bool, cpsBeanAvailable),
            (std::optional<std::vector<::cps::model::CardReaderInfo>>, cpsReaders),
            (std::optional<::cps::CpsCardInfo>, cardInfo));

        bool isOk() const { return cpsBeanAvailable && cpsReaders && !cpsReaders->empty(); }
    };

    struct VitaleInfo {
        ORVALA_RECORD(VitaleInfo, "OrxScanReport.VitaleInfo");
        ORVALA_FIELDS(
            (bool, vitaleBeanAvailable),
            (std::optional<std::vector<::vitale::model::CardReaderInfo>>, vitaleReaders),
            (std::optional<::vitale::model::InformationAPI>, informationApi));

        bool isOk() const { return vitaleBeanAvailable; }
    };

    ORVALA_RECORD(OrxScanReport, "OrxScanReport");
    ORVALA_FIELDS(
        (CpsInfo, cps),
        (VitaleInfo, vitale),
        (bool, internetOk),
        /// What the internet probe asked, so that whoever reads "internetOk" knows what it means.
        (std::string, internetProbeUrl),
        /// The process properties, sorted by key.
        (support::TextMap, system));

    /// Absent members are left out, and each card side ends with its "ok". Lines end as they do on `os`.
    std::string toIndentedJson(const platform::OperatingSystem& os = platform::OperatingSystem::current()) const;
};

} // namespace agent
