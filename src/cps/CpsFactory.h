#pragma once

#include "cps/CpsFacade.h"

#include <memory>

namespace cps {

/// Builds the facade over the PKCS#11 module at a path; an absent or blank one stands for the system's default. A
/// module that cannot be loaded is reported through the provider's `showError` and gives no facade.
class CpsFactory {
public:
    struct CpsRunningContext {
        std::string libFilePath; ///< The path that was tried.
        std::shared_ptr<CpsFacade> cpsFacade;
        bool needUpdateConfig = false;
    };

    static std::shared_ptr<CpsFacade> create(const support::Text& modulePath, std::shared_ptr<PinProvider> pinProvider);
    static CpsRunningContext createWithContext(const support::Text& modulePath,
                                               std::shared_ptr<PinProvider> pinProvider);
};

} // namespace cps
