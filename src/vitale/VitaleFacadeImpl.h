#pragma once

#include "vitale/VitaleFactory.h"
#include "vitale/internal/CpsCheck.h"
#include "vitale/internal/ReaderSelection.h"
#include "vitale/utils/VitalePopulator.h"

#include <mutex>

namespace vitale {

/// Locks: `mutex_` for a whole read with its dialogs, for the PIN given and for the close, so that none of them
/// overlaps another; the reader listing takes it only when it is free, and else only looks, since a read may be
/// waiting for the user. Each call of the reader library also takes the lock of the one access object, `library_`.
class VitaleFacadeImpl final : public VitaleFacade {
public:
    explicit VitaleFacadeImpl(std::shared_ptr<DialogProvider> dialogProvider);

    /// Loads and checks the reader library. Once, before the facade is shared.
    model::InformationAPI init(const VitaleFactory::VitaleRunningContext& context);

    void close() override;
    model::Acknowledge getAvailableReaders() override;
    DialogProvider& getDialogProvider() override { return *dialogs_; }
    model::InformationAPI getInformationsAPI() override;
    model::Acknowledge readVitale(bool selectBeneficiaire) override;
    model::Acknowledge readVitaleDonneesIdentification(bool selectBeneficiaire) override;
    using VitaleFacade::readVitaleWithoutCps;
    model::Acknowledge readVitaleWithoutCps(bool selectBeneficiaire) override;
    void selectReader(const std::string&) override {}
    void setPin(support::Secret pin) override;

private:
    enum class Mode { WITH_CPS, WITHOUT_CPS, IDENTIFICATION };

    /// One read under way. The restarts are counted here, as a restart runs a CPS check that may restart in turn.
    struct Read {
        Mode mode;
        model::Acknowledge& ack;
        int cpsRestarts = 0;
        int vitaleRestarts = 0;
    };

    // These need the lock.
    model::Acknowledge performRead(Mode mode, bool selectBeneficiaire);
    void startSession(Read& read);
    void restartSession(Read& read, int& restarts);
    void controleCPS(Read& read);
    void _readVitale(Read& read, bool selectBeneficiaire);
    /// Gives the card's state.
    std::int32_t waitForVitale(Read& read);
    model::data::TAsnDonneesVitale readCardData(Read& read);
    void checkSameCard(model::Acknowledge& ack);

    // Constant after init.
    const std::shared_ptr<DialogProvider> dialogs_;
    internal::ReaderLibrary library_;
    const utils::VitalePopulator vitalePopulator_;
    support::TextMap runningInfos_;

    /// Guards what follows. Held for a whole read, its dialogs included.
    std::mutex mutex_;
    internal::WrappedPinProvider pins_;
    internal::CardSessions sessions_;
    internal::ReaderSelection readers_;
    internal::CpsCheck cpsCheck_;
};

} // namespace vitale
