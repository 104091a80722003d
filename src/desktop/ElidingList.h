#pragma once

#include <QComboBox>

namespace desktop {

/// A drop-down list whose closed form keeps both ends of a long item, where its distinguishing part lies (the
/// presence of a card, a birth date), and shows it whole as its tooltip. The open list drops down with at most
/// maxVisibleItems rows, whatever the style, and shows every item whole.
class ElidingList : public QComboBox {
public:
    ElidingList();

    /// The current item as the closed list draws it.
    QString shownText() const;
    void showPopup() override;

private:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace desktop
