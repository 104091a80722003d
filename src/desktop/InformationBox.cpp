#include "desktop/InformationBox.h"

#include "desktop/Look.h"
#include "desktop/PromptWindow.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QStyle>

namespace desktop {

InformationBox::InformationBox(const QString& title, const QPixmap& picture, QWidget* content) {
    setAttribute(Qt::WA_QuitOnClose, false);
    setWindowTitle(title);
    setWindowIcon(image("48.png"));
    setWindowModality(Qt::NonModal);

    auto* sign = new QLabel;
    sign->setPixmap(picture.isNull() ? style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(32) : picture);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);

    auto* layout = new QGridLayout(this);
    layout->setContentsMargins(16, 16, 16, 12);
    layout->setSpacing(12);
    layout->addWidget(sign, 0, 0, Qt::AlignTop);
    layout->addWidget(content, 0, 1);
    layout->addWidget(buttons, 1, 0, 1, 2);
    layout->setColumnStretch(1, 1);
    buttons->button(QDialogButtonBox::Ok)->setFocus();
}

void InformationBox::present() {
    constexpr QMargins ROOM_FOR_FRAME(8, 40, 8, 40);
    const QRect area = screen()->availableGeometry() - ROOM_FOR_FRAME;
    const QSize size = sizeHint().expandedTo(minimumSize()).boundedTo(area.size());
    setGeometry(QStyle::alignedRect(layoutDirection(), Qt::AlignCenter, size, area));
    // The prompts stay on top, and are as large or larger: a box among the other windows would lie wholly behind one.
    const QWidgetList windows = QApplication::topLevelWidgets();
    setWindowFlag(Qt::WindowStaysOnTopHint, std::ranges::any_of(windows, [](const QWidget* window) {
                      return window->isVisible() && dynamic_cast<const PromptWindow*>(window);
                  }));
    // A box that a slow diagnosis opens must not take the rest of a PIN that the user is typing.
    const bool promptAnswered = dynamic_cast<const PromptWindow*>(QApplication::activeWindow()) != nullptr;
    setAttribute(Qt::WA_ShowWithoutActivating, promptAnswered);
    show();
    raise();
    if (!promptAnswered)
        activateWindow();
}

} // namespace desktop
