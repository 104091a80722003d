#include "agent/configuration/VitaleFacadeConfiguration.h"

#include "agent/configuration/Keys.h"
#include "support/Log.h"
#include "vitale/providers/DialogProviderConsole.h"
#include "vitale/providers/DialogProviderPopup.h"
#include "vitale/providers/NoDialogProvider.h"

namespace agent {
namespace {

const support::Logger logger{"fr.dizirizadev.agent.configuration.VitaleFacadeConfiguration"};

} // namespace

namespace {

std::string choiceOf(const Settings& settings) {
    return settings.text(keys::VITALE_DIALOG_PROVIDER, "swing");
}

} // namespace

bool VitaleFacadeConfiguration::wantsWindow(const Settings& settings) {
    const std::string choice = choiceOf(settings);
    return choice != "none" && choice != "text";
}

std::shared_ptr<vitale::VitaleFacade> VitaleFacadeConfiguration::create() {
    using namespace vitale::providers;
    if (wantsWindow(settings_))
        return windows_ ? createWith<DialogProviderPopup>("DialogProviderPopup")
                        : createWith<NoDialogProvider>("NoDialogProvider");
    if (choiceOf(settings_) == "text")
        return createWith<DialogProviderConsole>("DialogProviderConsole");
    return createWith<NoDialogProvider>("NoDialogProvider");
}

template <class Provider>
std::shared_ptr<vitale::VitaleFacade> VitaleFacadeConfiguration::createWith(std::string_view providerName) const {
    const auto context = vitale::VitaleFactory::createWithContext(
        settings_.text(keys::VITALE_LIB_FILE_PATH), settings_.text(keys::VITALE_INI_FILE_PATH),
        settings_.text(keys::CPS_MODULE_PATH), std::make_shared<Provider>());
    logger.info("VitaleFacade created with {}.", providerName);
    return initFacade(context);
}

std::shared_ptr<vitale::VitaleFacade>
VitaleFacadeConfiguration::initFacade(const vitale::VitaleFactory::VitaleRunningContext& context) {
    logger.info("Vitale configuration : {}", support::toString(context.informationAPI));
    return context.vitaleFacade;
}

} // namespace agent
