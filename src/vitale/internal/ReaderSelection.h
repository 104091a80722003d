#pragma once

#include "vitale/internal/CardSessions.h"
#include "vitale/internal/WrappedPinProvider.h"

namespace vitale::internal {

/// Follows the readers of the workstation, and tells the library which one serves which card.
class ReaderSelection {
public:
    ReaderSelection(const ReaderLibrary& library, CardSessions& sessions, WrappedPinProvider& dialogs)
        : library_(library), sessions_(sessions), dialogs_(dialogs) {}

    /// Lists the readers into `ack`. A change among them closes the sessions and rewrites the library's settings.
    void refresh(model::Acknowledge& ack);
    /// Chooses the readers by the cards they hold, asking for cards until that is possible. Follows a refresh.
    void initLecteurs(model::Acknowledge& ack, bool withoutCps);
    /// Whether a single reader takes both cards in turn.
    bool isFlipFlop() const { return listeLecteur_.size() == 1; }

private:
    bool isSameLecteurs(const std::vector<model::CardReaderInfo>& readers) const;
    void updateInitConfig();
    /// Null for a reader that the cards do not tell.
    struct Choice {
        const model::CardReaderInfo* vitale;
        const model::CardReaderInfo* cps;
    };
    Choice choose() const;
    bool askForCards(const Choice& choice, bool withoutCps);

    const ReaderLibrary& library_;
    CardSessions& sessions_;
    WrappedPinProvider& dialogs_;
    std::vector<model::CardReaderInfo> listeLecteur_;
};

} // namespace vitale::internal
