/*
 * Resolves the module path, loads the PKCS#11 wrapper from it and builds the facade on top. In
 * create(), a CpsException on the way becomes a log entry, a message through the PIN provider and
 * a null pointer.
 */
#include "cps/CpsFactory.h"

#include "cps/internal/SystemUtils.h"
#include "cps/xipki/XipkiCpsFacadeImpl.h"
#include "support/Log.h"

namespace cps {
namespace {

const support::Logger logger{"fr.dizirizadev.cps.CpsFactory"};

} // namespace

std::shared_ptr<CpsFacade> CpsFactory::create(const support::Text& modulePath,
                                              std::shared_ptr<PinProvider> pinProvider) {
    try {
        const std::string path = internal::SystemUtils().getLibPath(modulePath);
        return std::make_shared<XipkiCpsFacadeImpl>(XipkiCpsWrapper::with(path), pinProvider);
    } catch (const CpsException& failure) {
        // The user's message does not say why: the loader's reason is for whoever repairs the workstation.
        logger.error("{}", support::describe(failure));
        pinProvider->showError(std::nullopt, failure.message());
        return nullptr;
    }
}

CpsFactory::CpsRunningContext CpsFactory::createWithContext(const support::Text& modulePath,
                                                            std::shared_ptr<PinProvider> pinProvider) {
    // The path is resolved here and once more in create(). This first call is outside the try
    // block of create(), so an exception from it goes to the caller.
    return {.libFilePath = internal::SystemUtils().getLibPath(modulePath),
            .cpsFacade = create(modulePath, std::move(pinProvider))};
}

} // namespace cps
