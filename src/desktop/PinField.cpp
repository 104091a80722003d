#include "desktop/PinField.h"

#include "desktop/Look.h"
#include "support/PinRule.h"

#include <QKeyEvent>
#include <QValidator>

namespace desktop {
namespace {

template <class Buffer>
void wipeBuffer(Buffer& buffer) {
    support::wipe(buffer.data(), static_cast<std::size_t>(buffer.size()) * sizeof(*buffer.data()));
}

bool holdsDigitsAlone(const QString& text) {
    return std::ranges::all_of(text, [](QChar each) { return support::PinRule::isDigit(each.unicode()); });
}

/// What the field may hold, by the PIN rule's own test; the lengths are the rule's to judge at Valider.
class DigitsAlone : public QValidator {
public:
    using QValidator::QValidator;
    State validate(QString& input, int&) const override { return holdsDigitsAlone(input) ? Acceptable : Invalid; }
};

} // namespace

PinField::PinField(QSize size) {
    setObjectName("pinPasswordField");
    setEchoMode(Password);
    setAlignment(Qt::AlignTrailing | Qt::AlignVCenter);
    setContextMenuPolicy(Qt::NoContextMenu);
    setFont(plainFont(18));
    setFixedSize(size);
    // What does not come from a key, such as a paste, is refused whole.
    setValidator(new DigitsAlone(this));
    // Keys that type anything but digits never reach the validator: what it refuses came otherwise.
    connect(this, &QLineEdit::inputRejected, this, [this] {
        if (refusedText_)
            refusedText_();
    });
}

void PinField::keyPressEvent(QKeyEvent* event) {
    const QString typed = event->text();
    const bool printable = !typed.isEmpty() && std::ranges::all_of(typed, [](QChar each) { return each.isPrint(); });
    // Control with a letter is a shortcut, such as a paste; with Alt too, it is AltGr on Windows, which types.
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    const bool shortcut =
        (modifiers & (Qt::ControlModifier | Qt::MetaModifier)) != 0 && (modifiers & Qt::AltModifier) == 0;
    if (printable && !shortcut && !holdsDigitsAlone(typed)) {
        event->accept();
        if (refusedKey_)
            refusedKey_();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

support::Secret PinField::take() {
    QByteArray typed = text().toUtf8();
    support::Secret pin({typed.constData(), static_cast<std::size_t>(typed.size())});
    wipeBuffer(typed);
    wipe();
    return pin;
}

void PinField::forget() {
    const bool typed = !text().isEmpty();
    wipe();
    if (typed && forgotten_)
        forgotten_();
}

void PinField::wipe() {
    // Once the field has let go of its text, this copy is the last owner of the shared characters.
    QString typed = text();
    setText({});
    wipeBuffer(typed);
}

} // namespace desktop
