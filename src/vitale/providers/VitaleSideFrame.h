#pragma once

#include "desktop/PromptWindow.h"
#include "vitale/VitaleFacade.h"

#include <algorithm>
#include <atomic>

namespace vitale::providers {

/// What the two windows of the Vitale side share. Their operations may be called from any thread.
class VitaleSideFrame : public desktop::PromptWindow, public DialogProvider {
public:
    void registerFacade(VitaleFacade& facade) override { facade_ = &facade; }

    void showError(const std::string& message, model::CardType) override {
        post([this, message] {
            showOnly(message);
            present();
        });
    }

    bool waitUserAction(const std::string& message, model::CardType) override {
        return ask([this, message] { showOnly(message); }).has_value();
    }

    void withdrawQuestions(std::uint64_t session) override { withdraw(session); }

protected:
    using PromptWindow::PromptWindow;

    /// Passes to the facade's `selectReader` the only reader, or else the first that holds a card and `suits`. The
    /// user has no say, and the reader library's facade ignores the name: it finds each card by the type of its reader.
    template <class Predicate>
    void preselectReader(const std::vector<model::CardReaderInfo>& readers, Predicate suits) {
        const auto chosen = std::ranges::find_if(readers, [&](const model::CardReaderInfo& reader) {
            return readers.size() == 1 || (reader.cardPresent && suits(reader.readerType));
        });
        if (VitaleFacade* facade = facade_; facade && chosen != readers.end())
            facade->selectReader(chosen->name);
    }

    /// The window's one input, a row that only its own question shows.
    QWidget* inputRow_ = nullptr;

private:
    void showOnly(const std::string& message) {
        clearInputs();
        inputRow_->hide();
        setMarkupMessage(message);
    }

    std::atomic<VitaleFacade*> facade_ = nullptr;
};

} // namespace vitale::providers
