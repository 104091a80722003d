#pragma once

#include "desktop/KeyEntries.h"
#include "support/Mailbox.h"
#include "support/PinRule.h"
#include "support/Secret.h"

#include <QWidget>
#include <atomic>
#include <future>
#include <memory>
#include <optional>
#include <vector>

class QBoxLayout;
class QComboBox;
class QLabel;
class QPushButton;
class QTimer;

namespace desktop {

class PinField;

/// What the card dialogs share: an undecorated picture that stays on top, a message line, the Annuler and Valider
/// buttons, and the parking of the thread that asks until the user answers.
/// A window never takes the keyboard from another application: it comes up on top, and the keys typed for that
/// application go on going there until the user comes to the window. While a PIN field is shown, the window takes
/// whole entries alone (see KeyEntries).
/// Made and destroyed on the GUI thread. Only post(), ask() and withdraw() may be called from another one.
class PromptWindow : public QWidget {
public:
    /// The questions of `session` and of the sessions before it are given up as Annuler gives them up, the one shown
    /// and every later one; those of a later session, or of none, are not touched.
    void withdraw(std::uint64_t session);

protected:
    struct Appearance {
        const char* title;
        const char* accessibleName;
        const char* accessibleDescription;
        const char* iconDescription;
        const char* background;
    };
    static constexpr Appearance CPS_APPEARANCE{"CPS", "CPS ", "Orvala CPS frame", "ORVALA CPS", "background-cps.png"};

    /// In pixels: the margins of the form, then those of the button row under it.
    struct Margins {
        QMargins form;
        QMargins buttons;
    };

    struct Answer {
        support::Secret pin{};
        int index = -1;
    };

    PromptWindow(const Appearance& appearance, const Margins& margins);

    /// Runs `change` on the GUI thread without waiting for it.
    void post(std::function<void()> change) { mailbox_.post(std::move(change)); }
    /// Runs `prepare` on the GUI thread, shows the window and waits, with no time-out. Nothing means that the user gave
    /// up, or that the window was destroyed or taken by a newer question.
    std::optional<Answer> ask(std::function<void()> prepare);
    bool isAsking() const { return question_ != nullptr; }

    /// What Valider answers; nothing keeps the question open.
    virtual std::optional<Answer> readAnswer() = 0;
    /// Refuses a shown field that is empty, with `noPinMessage`, or whose PIN breaks `rule`, with the rule's words: the
    /// card would count either as a wrong PIN.
    std::optional<Answer> pinAnswer(PinField& field, std::string_view noPinMessage, const support::PinRule& rule);
    /// Called at each answer: nothing secret or personal stays in a hidden window.
    virtual void clearInputs() = 0;

    /// Shows the window with the focus where the question calls for it: in the PIN field when it is shown, else on
    /// Valider, the default button. The window takes the keyboard at once when no other application has it, and
    /// otherwise says that it waits for the user.
    void present();
    /// Annuler.
    void cancel();
    /// For a question that asks for a choice, called while it is prepared: for a moment after the window appears it
    /// takes no key and no click, but Escape, so that a press meant for the window before cannot choose.
    void holdInputBriefly();

    void setMessage(std::string_view text);
    /// Renders a text that starts with "<html>", and shows any other as it stands.
    void setMarkupMessage(std::string_view text);

    // The form is built from the top down and rests on the button row. A hidden row takes no room.
    QWidget* addRow(QLabel* caption, QWidget* input, int gapBelow, Qt::Orientation orientation = Qt::Horizontal);
    QWidget* addPinRow(PinField* field, int gapBelow);
    QLabel* addMessageLine(int height, Qt::Alignment alignment);
    static QLabel* caption(const QString& text, const QColor& colour = Qt::black);
    static QComboBox* dropDownList(const char* name, int height);

private:
    using Question = std::promise<std::optional<Answer>>;

    void validate();
    /// As Annuler does, on a window that may never have been shown.
    void giveUp();
    void finish(std::optional<Answer> answer);
    void closeEvent(QCloseEvent* event) override;
    /// Enter is Valider and Escape Annuler, wherever the focus is, but for a button, which Enter and Space press.
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    /// Whether the key goes no further.
    bool filterKey(const QKeyEvent& event);
    /// While a PIN field is shown.
    bool entriesApply() const;
    /// Empties the field of an entry that is cut.
    void dropEntry();
    /// Tells what the entries call for, and waits for their next change.
    void followEntries();
    void showKeyboardHint(bool waiting);
    void describeControls(const QString& message);
    void releaseInput();

    QPixmap background_;
    QBoxLayout* form_;
    QLabel* errorLabel_ = nullptr;
    QPushButton* okButton_;
    PinField* pinField_ = nullptr;
    /// Said while the window waits for the user to come to it.
    QLabel* keyboardHint_;
    /// The hold of a choice's first moment.
    QTimer* inputHeld_;
    bool held_ = false;
    KeyEntries entries_;
    QTimer* entriesChange_;
    /// What the message line describes to a screen reader: the controls that can have the focus.
    std::vector<QWidget*> controls_;
    /// Whether a question of this session is given up.
    bool isWithdrawn(std::uint64_t session) const { return session != 0 && session <= withdrawnUpTo_; }

    std::shared_ptr<Question> question_;
    /// The session that question_ was asked for.
    std::uint64_t questionSession_ = 0;
    std::atomic<std::uint64_t> withdrawnUpTo_ = 0;
    support::Mailbox mailbox_;
};

} // namespace desktop
