#include "cps/security/SecurityProvider.h"

#include <mutex>

namespace cps {
namespace {

std::recursive_mutex providersMutex;
std::vector<std::shared_ptr<SecurityProvider>> providers;

} // namespace

std::shared_ptr<SecurityProvider> SecurityProvider::find(std::string_view name) {
    const std::lock_guard lock(providersMutex);
    for (const auto& provider : providers) {
        if (provider->name == name)
            return provider;
    }
    return nullptr;
}

void SecurityProvider::add(std::shared_ptr<SecurityProvider> provider) {
    const std::lock_guard lock(providersMutex);
    if (!find(provider->name))
        providers.push_back(std::move(provider));
}

const SecurityService* SecurityProvider::getService(std::string_view type, std::string_view algorithm) const {
    for (const auto& service : services_) {
        if (support::equalsIgnoreCase(service->type, type) && support::equalsIgnoreCase(service->algorithm, algorithm))
            return service.get();
    }
    return nullptr;
}

} // namespace cps
