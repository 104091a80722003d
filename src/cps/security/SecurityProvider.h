#pragma once

#include "cps/security/CpsPrivateKey.h"
#include "support/Error.h"

#include <functional>
#include <memory>

namespace cps {

class NoSuchAlgorithmException : public support::Error {
public:
    using Error::Error;
};

/// Signs one message at a time: `engineInitSign`, any number of updates, then `engineSign`.
class SignatureEngine {
public:
    virtual ~SignatureEngine() = default;

    virtual void engineInitSign(const PrivateKey& key) = 0;
    virtual void engineUpdate(std::uint8_t byte) = 0;
    virtual void engineUpdate(std::span<const std::uint8_t> bytes, std::size_t offset, std::size_t length) = 0;
    virtual support::Bytes engineSign() = 0;
};

/// One algorithm that a provider offers.
class SecurityService {
public:
    SecurityService(std::string serviceType, std::string serviceAlgorithm, std::string serviceClassName)
        : type(std::move(serviceType)), algorithm(std::move(serviceAlgorithm)), className(std::move(serviceClassName)) {
    }
    virtual ~SecurityService() = default;

    virtual std::unique_ptr<SignatureEngine> newInstance() const = 0;

    const std::string type;
    const std::string algorithm;
    const std::string className;
};

/// A named set of services, which any component of the process finds through the provider list.
class SecurityProvider {
public:
    SecurityProvider(std::string providerName, std::string providerVersion, std::string providerDescription)
        : name(std::move(providerName)), version(std::move(providerVersion)),
          description(std::move(providerDescription)) {}
    virtual ~SecurityProvider() = default;

    /// From the process-wide list; null when it has none of that name.
    static std::shared_ptr<SecurityProvider> find(std::string_view name);
    /// At the end of the process-wide list, unless its name is taken.
    static void add(std::shared_ptr<SecurityProvider> provider);
    /// The one of that name, or else the one that `make` builds, added; in one step, so that callers that come
    /// together build one. `make` runs under the list's lock and must not use the list.
    static std::shared_ptr<SecurityProvider> addIfNone(std::string_view name,
                                                       const std::function<std::shared_ptr<SecurityProvider>()>& make);

    /// Null when it is not offered. The case of the letters does not count.
    const SecurityService* getService(std::string_view type, std::string_view algorithm) const;

    const std::string name;
    const std::string version;
    const std::string description;

protected:
    void putService(std::unique_ptr<SecurityService> service) { services_.push_back(std::move(service)); }

private:
    std::vector<std::unique_ptr<SecurityService>> services_;
};

} // namespace cps
