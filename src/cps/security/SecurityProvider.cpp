/*
 * Keeps the process-wide list of providers, unique by name, behind one mutex. Lookups hand out
 * shared pointers, so a provider found stays valid after the lock is released.
 */
#include "cps/security/SecurityProvider.h"

#include "support/Mutex.h"

namespace cps {
namespace {

support::Mutex providersMutex;
std::vector<std::shared_ptr<SecurityProvider>> providers GUARDED_BY(providersMutex);

// The caller holds the lock, so that a search and the insertion that follows it form one step.
// Names are compared exactly, case included.
std::shared_ptr<SecurityProvider> findHeld(std::string_view name) REQUIRES(providersMutex) {
    for (const auto& provider : providers) {
        if (provider->name == name)
            return provider;
    }
    return nullptr;
}

} // namespace

std::shared_ptr<SecurityProvider> SecurityProvider::find(std::string_view name) {
    const support::MutexLock lock(providersMutex);
    return findHeld(name);
}

void SecurityProvider::add(std::shared_ptr<SecurityProvider> provider) {
    const support::MutexLock lock(providersMutex);
    // A provider whose name is taken is dropped without notice to the caller.
    if (!findHeld(provider->name))
        providers.push_back(std::move(provider));
}

std::shared_ptr<SecurityProvider>
SecurityProvider::addIfNone(std::string_view name, const std::function<std::shared_ptr<SecurityProvider>()>& make) {
    const support::MutexLock lock(providersMutex);
    if (auto found = findHeld(name))
        return found;
    // `make` runs under the lock, so it should not call back into this list. It must return a
    // provider that bears `name`, or the next lookup will not find it. If it throws, the list is
    // unchanged.
    return providers.emplace_back(make());
}

const SecurityService* SecurityProvider::getService(std::string_view type, std::string_view algorithm) const {
    for (const auto& service : services_) {
        // Case is ignored here, unlike in provider names: "SIGNATURE" finds "Signature". The
        // pointer returned belongs to the provider and lives no longer than it.
        if (support::equalsIgnoreCase(service->type, type) && support::equalsIgnoreCase(service->algorithm, algorithm))
            return service.get();
    }
    return nullptr;
}

} // namespace cps
