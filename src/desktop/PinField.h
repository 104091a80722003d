#pragma once

#include "support/Secret.h"

#include <QLineEdit>
#include <functional>

namespace desktop {

/// A masked field that takes decimal digits alone, from the main row or the keypad. It has no length limit: a longer
/// entry cut short would be another PIN.
class PinField : public QLineEdit {
public:
    explicit PinField(QSize size);

    /// Gives what was typed, and forgets it.
    support::Secret take();
    /// Unlike clear(), leaves nothing to undo and wipes the text.
    void forget();
    /// Called at each key that would have put something else than a digit into the field.
    void onRefusedKey(std::function<void()> refused) { refused_ = std::move(refused); }

private:
    void keyPressEvent(QKeyEvent* event) override;

    std::function<void()> refused_;
};

} // namespace desktop
