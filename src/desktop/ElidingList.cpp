#include "desktop/ElidingList.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QProxyStyle>
#include <QScreen>
#include <QStyleOptionComboBox>
#include <QStylePainter>

namespace desktop {
namespace {

// What the style keeps around the text in the edit field.
constexpr int TEXT_MARGIN = 4;

/// The application's style, but for the open list: a list that drops down, as long as maxVisibleItems allows, rather
/// than the menu of some styles, which shows every item and may fill the screen.
class DropDownStyle : public QProxyStyle {
public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returned) const override {
        return hint == SH_ComboBox_Popup ? 0 : QProxyStyle::styleHint(hint, option, widget, returned);
    }
};

QStyle* dropDownStyle() {
    // Shared by every list, and gone with the application.
    static QStyle* const style = [] {
        auto* made = new DropDownStyle;
        made->setParent(qApp);
        return made;
    }();
    return style;
}

} // namespace

ElidingList::ElidingList() {
    setStyle(dropDownStyle());
    view()->setTextElideMode(Qt::ElideNone);
    connect(this, &QComboBox::currentTextChanged, this, &QWidget::setToolTip);
}

QString ElidingList::shownText() const {
    QStyleOptionComboBox option;
    initStyleOption(&option);
    const QRect field = style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
    return fontMetrics().elidedText(currentText(), Qt::ElideMiddle, field.width() - TEXT_MARGIN);
}

void ElidingList::showPopup() {
    QComboBox::showPopup();
    // Wider than the closed list if an item needs it, as the style's menu would be.
    QWidget& popup = *view()->parentWidget();
    const int wanted = view()->sizeHintForColumn(0) + popup.width() - view()->viewport()->width();
    if (wanted <= popup.width())
        return;
    QRect area = popup.geometry();
    area.setWidth(wanted);
    const QRect screenArea = screen()->availableGeometry();
    if (area.right() > screenArea.right())
        area.moveRight(screenArea.right());
    area.setLeft(std::max(area.left(), screenArea.left()));
    popup.setGeometry(area);
}

void ElidingList::paintEvent(QPaintEvent*) {
    QStylePainter painter(this);
    painter.setPen(palette().color(QPalette::Text));
    QStyleOptionComboBox option;
    initStyleOption(&option);
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    option.currentText = shownText();
    painter.drawControl(QStyle::CE_ComboBoxLabel, option);
}

} // namespace desktop
