#pragma once

#include <QDialog>

namespace desktop {

/// A picture, any content and one confirmation button. QMessageBox would take only a text.
class InformationBox : public QDialog {
public:
    /// Takes `content` over. A null `picture` gives the standard information sign.
    InformationBox(const QString& title, const QPixmap& picture, QWidget* content, Qt::WindowModality modality);

    /// In the middle of the screen, and never larger than it. Does not wait.
    void present();
};

} // namespace desktop
