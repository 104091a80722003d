#pragma once

#include <QDialog>

namespace desktop {

/// A picture, any content and one confirmation button. QMessageBox would take only a text.
/// It blocks no other window: a command may be waiting on a prompt while it is open.
class InformationBox : public QDialog {
public:
    /// Takes `content` over. A null `picture` gives the standard information sign.
    InformationBox(const QString& title, const QPixmap& picture, QWidget* content);

    /// In the middle of the screen, and never larger than it. Does not wait. It comes above the prompts shown, but
    /// leaves the keyboard to the one that is being answered; a prompt shown later comes above it.
    void present();
};

} // namespace desktop
