#pragma once

#include "support/Secret.h"

#include <QLineEdit>
#include <functional>

namespace desktop {

/// A masked field that takes decimal digits alone, from the main row or the keypad, as the PIN rule tells a digit. It
/// has no length limit: a longer entry cut short would be another PIN, and the lengths are the rule's to judge.
class PinField : public QLineEdit {
public:
    explicit PinField(QSize size);

    /// Gives what was typed, and forgets it.
    support::Secret take();
    /// Unlike clear(), leaves nothing to undo and wipes the text.
    void forget();
    /// Called at each key that would have put something else than a digit into the field.
    void onRefusedKey(std::function<void()> refused) { refusedKey_ = std::move(refused); }
    /// Called when a text that holds something else than digits is pasted or dropped: the field takes none of it.
    void onRefusedText(std::function<void()> refused) { refusedText_ = std::move(refused); }
    /// Called when forget() throws away what the user typed.
    void onForgotten(std::function<void()> forgotten) { forgotten_ = std::move(forgotten); }

private:
    void keyPressEvent(QKeyEvent* event) override;
    void wipe();

    std::function<void()> refusedKey_;
    std::function<void()> refusedText_;
    std::function<void()> forgotten_;
};

} // namespace desktop
