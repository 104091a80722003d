#pragma once

#include "support/Secret.h"

#include <QLineEdit>

namespace desktop {

class PinField : public QLineEdit {
public:
    explicit PinField(QSize size);

    /// Gives what was typed, and forgets it.
    support::Secret take();
    /// Unlike clear(), leaves nothing to undo and wipes the text.
    void forget();
};

} // namespace desktop
