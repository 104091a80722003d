#pragma once

#include "support/Mutex.h"
#include "vitale/VitaleFactory.h"
#include "vitale/internal/CpsCheck.h"
#include "vitale/internal/ReaderSelection.h"
#include "vitale/utils/VitalePopulator.h"

namespace vitale {

/// Locks: `mutex_` for a whole read with its dialogs, for the PIN given and for the close, so that none of them
/// overlaps another; the reader listing takes it only when it is free, and else only looks, since a read may be
/// waiting for the user. Each call of the reader library also takes the lock of the one access object, `library_`.
class VitaleFacadeImpl final : public VitaleFacade {
public:
    explicit VitaleFacadeImpl(std::shared_ptr<DialogProvider> dialogProvider);

    /// Loads and checks the reader library. Once, before the facade is shared.
    model::InformationAPI init(const VitaleFactory::VitaleRunningContext& context);

    void close() override EXCLUDES(mutex_);
    model::Acknowledge getAvailableReaders() override EXCLUDES(mutex_);
    DialogProvider& getDialogProvider() override { return *dialogs_; }
    model::InformationAPI getInformationsAPI() override;
    model::Acknowledge readVitale(bool selectBeneficiaire) override EXCLUDES(mutex_);
    model::Acknowledge readVitaleDonneesIdentification(bool selectBeneficiaire) override EXCLUDES(mutex_);
    using VitaleFacade::readVitaleWithoutCps;
    model::Acknowledge readVitaleWithoutCps(bool selectBeneficiaire) override EXCLUDES(mutex_);
    void selectReader(const std::string&) override {}
    void setPin(support::Secret pin) override EXCLUDES(mutex_);

private:
    enum class Mode { WITH_CPS, WITHOUT_CPS, IDENTIFICATION };

    /// One read under way. The restarts are counted here, as a restart runs a CPS check that may restart in turn.
    struct Read {
        Mode mode;
        model::Acknowledge& ack;
        int cpsRestarts = 0;
        int vitaleRestarts = 0;
    };

    model::Acknowledge performRead(Mode mode, bool selectBeneficiaire) REQUIRES(mutex_);
    void startSession(Read& read) REQUIRES(mutex_);
    void restartSession(Read& read, int& restarts) REQUIRES(mutex_);
    void controleCPS(Read& read) REQUIRES(mutex_);
    void _readVitale(Read& read, bool selectBeneficiaire) REQUIRES(mutex_);
    /// Gives the card's state.
    std::int32_t waitForVitale(Read& read) REQUIRES(mutex_);
    model::data::TAsnDonneesVitale readCardData(Read& read) REQUIRES(mutex_);
    void checkSameCard(model::Acknowledge& ack) REQUIRES(mutex_);

    // Constant after init.
    const std::shared_ptr<DialogProvider> dialogs_;
    internal::ReaderLibrary library_;
    const utils::VitalePopulator vitalePopulator_;
    support::TextMap runningInfos_;

    /// Held for a whole read, its dialogs included.
    support::Mutex mutex_;
    internal::WrappedPinProvider pins_ GUARDED_BY(mutex_);
    internal::CardSessions sessions_ GUARDED_BY(mutex_);
    internal::ReaderSelection readers_ GUARDED_BY(mutex_);
    internal::CpsCheck cpsCheck_ GUARDED_BY(mutex_);
};

} // namespace vitale
