#include "desktop/PinField.h"

#include "desktop/Look.h"

namespace desktop {
namespace {

template <class Buffer>
void wipe(Buffer& buffer) {
    support::wipe(buffer.data(), static_cast<std::size_t>(buffer.size()) * sizeof(*buffer.data()));
}

} // namespace

PinField::PinField(QSize size) {
    setObjectName("pinPasswordField");
    setEchoMode(Password);
    setAlignment(Qt::AlignTrailing | Qt::AlignVCenter);
    setContextMenuPolicy(Qt::NoContextMenu);
    setFont(plainFont(18));
    setFixedSize(size);
}

support::Secret PinField::take() {
    QByteArray typed = text().toUtf8();
    support::Secret pin({typed.constData(), static_cast<std::size_t>(typed.size())});
    wipe(typed);
    forget();
    return pin;
}

void PinField::forget() {
    // Once the field has let go of its text, this copy is the last owner of the shared characters.
    QString typed = text();
    setText({});
    wipe(typed);
}

} // namespace desktop
