/*
 * Chooses how the PIN is asked for and loads the CPS module with that choice. The constructor
 * settles the module path and the PIN provider; cpsFacade then creates the running context from
 * them, registers it for signatures and hands out its facade.
 */
#include "agent/configuration/CpsFacadeConfiguration.h"

#include "agent/OrxAgentException.h"
#include "agent/configuration/Keys.h"
#include "cps/providers/NoPinProvider.h"
#include "cps/providers/PinProviderFrame.h"
#include "cps/security/CpsSecurityProvider.h"

namespace agent {

CpsFacadeConfiguration::CpsFacadeConfiguration(const Settings& settings, std::function<void()> exitProcess,
                                               bool windows)
    : modulePath_(settings.text(keys::CPS_MODULE_PATH)) {
    const bool withTrayIcon = settings.flag(keys::CPS_PIN_PROVIDER_SYSTRAY, false);
    // Both are required: without a display, the silent provider is used even when the settings
    // choose the window.
    if (windows && wantsWindow(settings))
        pinProvider_ = std::make_shared<cps::PinProviderFrame>(withTrayIcon, std::move(exitProcess));
    else
        pinProvider_ = std::make_shared<cps::NoPinProvider>();
}

bool CpsFacadeConfiguration::wantsWindow(const Settings& settings) {
    // An unset key counts as "swing"; any other value selects the silent provider.
    return settings.text(keys::CPS_PIN_PROVIDER, "swing") == "swing";
}

cps::CpsFactory::CpsRunningContext CpsFacadeConfiguration::cpsContext() const {
    // A path of spaces alone is passed on as no path, not as a file name.
    const bool blank = support::trim(modulePath_).empty();
    return cps::CpsFactory::createWithContext(blank ? support::Text() : modulePath_, pinProvider_);
}

std::shared_ptr<cps::CpsFacade> CpsFacadeConfiguration::cpsFacade() const {
    const cps::CpsFactory::CpsRunningContext context = cpsContext();
    cps::CpsSecurityProvider::registerIfNone(context.cpsFacade);
    // The message names the setting as well as the file, so that the user knows what to change.
    if (!context.cpsFacade) {
        throw OrxAgentException("The CPS module " + context.libFilePath + " cannot be loaded (" +
                                keys::CPS_MODULE_PATH + ")");
    }
    return context.cpsFacade;
}

} // namespace agent
