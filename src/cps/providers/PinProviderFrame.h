#pragma once

#include "cps/CpsFacade.h"
#include "desktop/PromptWindow.h"
#include "desktop/TrayIcon.h"

#include <atomic>
#include <map>

namespace cps {

/// The window that asks for the CPS PIN, the reader and the activity. Made and destroyed on the GUI thread; its
/// operations may be called from any thread, and list the readers on that thread.
class PinProviderFrame : public desktop::PromptWindow,
                         public PinProvider::WithActions,
                         public PinProvider::WithSelectActivity,
                         public CpsListener {
public:
    /// With `withTaskIcon`, the window has a tray icon of its own, whose "Quitter" calls `exitProcess`.
    explicit PinProviderFrame(bool withTaskIcon = false, std::function<void()> exitProcess = {});

    void registerCps(CpsFacade& cps) override;
    void showError(std::optional<Errors> kind, const support::Text& message) override;
    /// Never absent nor empty: an empty PIN would cost a try. Raises CancelException when the user gives up.
    std::optional<support::Secret> getPin() override;
    std::int32_t selectActivity(const std::vector<CpsCardInfo::CpsActivityPs>& activities) override;
    /// Without a tray icon there is no menu to show the item, so the action never runs.
    void addAction(const std::string& name, std::function<void()> action) override;
    void withdrawQuestions(std::uint64_t session) override { withdraw(session); }

    void onLoggedIn() override;
    void onInsert() override;
    void onDislodge() override;

private:
    using Readers = std::vector<model::CardReaderInfo>;
    using PinRules = std::map<std::optional<std::int64_t>, support::PinRule>;
    struct Listing {
        Readers readers;
        /// Of the readers that hold a card.
        PinRules pinRules{};
        /// The reader that the PIN is meant for, as the facade tells it.
        std::optional<std::int64_t> loginReader{};
    };
    struct Reason {
        std::optional<Errors> kind;
        std::string message;
    };

    void initComponents();
    void addTaskIcon(std::function<void()> exitProcess);
    /// On the calling thread: a card's module may take its time to answer.
    std::optional<Listing> listReaders() const;
    support::Text _checkErrors(const std::optional<Listing>& listing) const;
    void _initInputs(const std::optional<Listing>& listing);
    /// The PIN row is there while the reader in the list holds a card.
    void followListedReader();
    /// For a reader without a card.
    std::string noCardMessage() const;
    std::optional<Answer> readAnswer() override;
    void clearInputs() override;

    std::atomic<CpsFacade*> cps_ = nullptr;
    /// In the order of `cardReaderList_`.
    Readers listedReaders_;
    PinRules pinRules_;
    /// What the facade said last, on the GUI thread.
    Reason reason_;

    QComboBox* structureList_ = nullptr;
    QComboBox* cardReaderList_ = nullptr;
    desktop::PinField* pinPasswordField_ = nullptr;
    QWidget* structureRow_ = nullptr;
    QWidget* cardReaderRow_ = nullptr;
    QWidget* pinRow_ = nullptr;

    QMenu popupMenu_;
    std::optional<desktop::TrayIcon> trayIcon_;
};

} // namespace cps
