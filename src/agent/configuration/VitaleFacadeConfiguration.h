#pragma once

#include "agent/configuration/Settings.h"
#include "vitale/VitaleFacadeFactory.h"
#include "vitale/VitaleFactory.h"

namespace agent {

class VitaleFacadeConfiguration final : private vitale::VitaleFacadeFactory {
public:
    /// Without `windows` the popup provider is never chosen.
    explicit VitaleFacadeConfiguration(const Settings& settings, bool windows = true)
        : settings_(settings), windows_(windows) {}
    /// Whether the settings choose the popup provider.
    static bool wantsWindow(const Settings& settings);

    vitale::VitaleFacadeFactory& vitaleFacadeFactory() { return *this; }
    /// Throws when the reader library or one of its files is missing, or when it is too old.
    std::shared_ptr<vitale::VitaleFacade> vitaleFacade() { return vitaleFacadeFactory().create(); }

private:
    std::shared_ptr<vitale::VitaleFacade> create() override;
    template <class Provider>
    std::shared_ptr<vitale::VitaleFacade> createWith(std::string_view providerName) const;
    static std::shared_ptr<vitale::VitaleFacade> initFacade(const vitale::VitaleFactory::VitaleRunningContext& context);

    const Settings& settings_;
    bool windows_;
};

} // namespace agent
