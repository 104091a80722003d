#pragma once

#include "agent/configuration/Settings.h"
#include "cps/CpsFactory.h"

namespace agent {

class CpsFacadeConfiguration {
public:
    /// `exitProcess` is for the PIN window's own tray icon. Without `windows` the PIN window is never chosen.
    CpsFacadeConfiguration(const Settings& settings, std::function<void()> exitProcess, bool windows = true);
    /// Whether the settings choose the PIN window.
    static bool wantsWindow(const Settings& settings);

    cps::CpsFactory::CpsRunningContext cpsContext() const;
    /// Also registers the signature service. Throws when the module cannot be loaded.
    std::shared_ptr<cps::CpsFacade> cpsFacade() const;

private:
    std::string modulePath_;
    /// Kept here too, so that its window can still show why there is no facade.
    std::shared_ptr<cps::PinProvider> pinProvider_;
};

} // namespace agent
