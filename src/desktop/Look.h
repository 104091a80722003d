#pragma once

#include <QFont>
#include <QPixmap>

namespace desktop {

/// A picture of src/desktop/images; null when it cannot be read.
inline QPixmap image(const QString& name) {
    return QPixmap(":/images/" + name);
}

/// The system's plain sans-serif font. Sized in pixels, like the pictures that the texts lie on.
inline QFont plainFont(int pixelSize) {
    QFont font;
    font.setPixelSize(pixelSize);
    return font;
}

} // namespace desktop
