#pragma once

#include "cps/CpsFacade.h"
#include "cps/xipki/XipkiCpsWrapper.h"

namespace cps {

/// Adds the user to the wrapper: the chosen reader, a new login when a card operation fails, the choice of an activity.
/// The new login of a card operation is meant for the card in use: made again without a PIN, it is made on that card
/// alone; asked of the user, it goes to the reader of the card in use unless the user picks another while asked.
///
/// Locks, always taken in this order: `cardMutex_` for a whole card operation with its re-logins and their prompts,
/// for the login of a PIN given, for the close and for the login-state check, so that none of them overlaps another;
/// `readerMutex_` for the instant in which the chosen reader is read or written, which is all that the reader choice
/// takes. The reader listing, the availability check and the PIN rule ask the wrapper alone, and the user chooses an
/// activity with no lock held, so that a PIN window can list the readers and the user can choose one while a card
/// operation waits for the PIN.
class XipkiCpsFacadeImpl final : public CpsFacade {
public:
    /// A user may try as often as they like. This many re-logins in a row without an answer from anyone end the
    /// operation with its last failure, where they would otherwise spin for ever.
    static constexpr int MAX_UNANSWERED_ATTEMPTS = 3;

    XipkiCpsFacadeImpl(std::unique_ptr<XipkiCpsWrapper> cpsWrapper, std::shared_ptr<PinProvider> pinProvider)
        : cpsWrapper_(std::move(cpsWrapper)), pinProvider_(std::move(pinProvider)) {}

    using CpsFacade::sign;

    void close() override EXCLUDES(cardMutex_);
    void addListener(CpsListener&) override {}
    std::optional<support::Bytes> findObject(const std::string& label) override {
        return cpsWrapper_->findObject(label);
    }
    std::vector<model::CardReaderInfo> getAvailableReaders() override { return cpsWrapper_->getAvailableReaders(); }
    std::optional<std::int64_t> getLoginReader() override EXCLUDES(readerMutex_);
    support::PinRule getPinRule(std::int64_t readerId) override { return cpsWrapper_->getPinRule(readerId); }
    std::optional<X509Certificate> getCertificate(std::optional<IgcZuzerAlias> alias) override EXCLUDES(cardMutex_);
    PinProvider& getPinProvider() override { return *pinProvider_; }
    bool isAvailable() override;
    bool isLogged() override EXCLUDES(cardMutex_);
    CpsCardInfo readInfo() override EXCLUDES(cardMutex_);
    CpsCardInfo readInfo(bool selectActivity) override EXCLUDES(cardMutex_);
    void selectReader(std::optional<std::int64_t> readerId) override EXCLUDES(readerMutex_);
    void setPin(const support::Secret& pin) override EXCLUDES(cardMutex_);
    support::Bytes sign(IgcZuzerAlias alias, const support::Bytes& data, SupportedAlgorithm algorithm) override
        EXCLUDES(cardMutex_);

private:
    /// For the length of a card operation's new logins.
    class Asking;

    template <class Operation>
    auto _withLogin(Operation operation) EXCLUDES(cardMutex_);
    void _login(const std::optional<support::Secret>& pin) REQUIRES(cardMutex_) EXCLUDES(readerMutex_);

    const std::unique_ptr<XipkiCpsWrapper> cpsWrapper_;
    const std::shared_ptr<PinProvider> pinProvider_;
    support::Mutex cardMutex_;
    support::Mutex readerMutex_;
    std::optional<std::int64_t> readerSelected_ GUARDED_BY(readerMutex_);
    /// How many times a reader was selected.
    std::uint64_t selections_ GUARDED_BY(readerMutex_) = 0;
    /// While the new logins of a card operation ask the user: `selections_` when they began.
    std::optional<std::uint64_t> selectionsBeforeAsking_ GUARDED_BY(readerMutex_);
};

} // namespace cps
