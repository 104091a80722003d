#pragma once

#include "vitale/VitaleFacade.h"

#include <memory>

namespace vitale {

class VitaleFactory {
public:
    /// An empty path stands for the system's default.
    struct VitaleRunningContext {
        std::string libFilePath{};
        /// "api_lec.ini", or its folder with a final separator.
        std::string iniFilePath{};
        /// The CPS module, which the reader library expects to find loaded. Optional.
        std::string cryptoFilePath{};
        std::shared_ptr<VitaleFacade> vitaleFacade{};
        model::InformationAPI informationAPI{};
        bool needUpdateConfig = false;
    };

    /// Throws when the reader library, its settings or its tables are missing, or when it is too old.
    static VitaleRunningContext createWithContext(std::string libFilePath, std::string iniFilePath,
                                                  std::string cryptoFilePath,
                                                  std::shared_ptr<DialogProvider> dialogProvider);
};

} // namespace vitale
