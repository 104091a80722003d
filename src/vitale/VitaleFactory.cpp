/*
 * Builds the facade, moves the paths into a context and has the facade initialise itself from
 * them, so the caller receives a facade whose library has passed its checks.
 */
#include "vitale/VitaleFactory.h"

#include "vitale/VitaleFacadeImpl.h"

namespace vitale {

VitaleFactory::VitaleRunningContext VitaleFactory::createWithContext(std::string libFilePath, std::string iniFilePath,
                                                                     std::string cryptoFilePath,
                                                                     std::shared_ptr<DialogProvider> dialogProvider) {
    const auto facade = std::make_shared<VitaleFacadeImpl>(std::move(dialogProvider));
    VitaleRunningContext context{.libFilePath = std::move(libFilePath),
                                 .iniFilePath = std::move(iniFilePath),
                                 .cryptoFilePath = std::move(cryptoFilePath),
                                 .vitaleFacade = facade};
    // Needs the paths already in the context. If it throws, no context is returned.
    context.informationAPI = facade->init(context);
    return context;
}

} // namespace vitale
