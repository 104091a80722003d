#pragma once

#include "cps/CpsFacade.h"
#include "cps/xipki/XipkiCpsWrapper.h"

namespace cps {

/// Adds the user to the wrapper: the chosen reader, a new login when a card operation fails, the choice of an activity.
class XipkiCpsFacadeImpl final : public CpsFacade {
public:
    /// A user may try as often as they like. This many re-logins in a row without an answer from anyone end the
    /// operation with its last failure, where they would otherwise spin for ever.
    static constexpr int MAX_UNANSWERED_ATTEMPTS = 3;

    XipkiCpsFacadeImpl(std::unique_ptr<XipkiCpsWrapper> cpsWrapper, std::shared_ptr<PinProvider> pinProvider)
        : cpsWrapper_(std::move(cpsWrapper)), pinProvider_(std::move(pinProvider)) {}

    using CpsFacade::sign;

    void close() override { cpsWrapper_->close(); }
    void addListener(CpsListener&) override {}
    std::optional<support::Bytes> findObject(const std::string& label) override {
        return cpsWrapper_->findObject(label);
    }
    std::vector<model::CardReaderInfo> getAvailableReaders() override { return cpsWrapper_->getAvailableReaders(); }
    std::optional<X509Certificate> getCertificate(std::optional<IgcZuzerAlias> alias) override;
    PinProvider& getPinProvider() override { return *pinProvider_; }
    bool isAvailable() override;
    bool isLogged() override;
    CpsCardInfo readInfo() override;
    CpsCardInfo readInfo(bool selectActivity) override;
    void selectReader(std::optional<std::int64_t> readerId) override;
    void setPin(const support::Secret& pin) override;
    support::Bytes sign(IgcZuzerAlias alias, const support::Bytes& data, SupportedAlgorithm algorithm) override;

private:
    template <class Operation>
    auto _withLogin(Operation operation);
    void _login(const std::optional<support::Secret>& pin);

    const std::unique_ptr<XipkiCpsWrapper> cpsWrapper_;
    const std::shared_ptr<PinProvider> pinProvider_;
    /// The facade lock. Never held while waiting for the wrapper's, which stays taken for a whole PIN prompt.
    std::mutex mutex_;
    std::mutex readerMutex_;
    std::optional<std::int64_t> readerSelected_;
};

} // namespace cps
