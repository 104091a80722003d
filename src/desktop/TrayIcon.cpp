#include "desktop/TrayIcon.h"

#include <algorithm>

namespace desktop {
namespace {

std::vector<TrayIcon*> icons;

} // namespace

TrayIcon::TrayIcon(const QPixmap& picture, const QString& toolTip, QMenu& menu) : QSystemTrayIcon(picture) {
    setToolTip(toolTip);
    setContextMenu(&menu);
    show();
    icons.push_back(this);
}

TrayIcon::~TrayIcon() {
    std::erase(icons, this);
}

std::vector<TrayIcon*> TrayIcon::shown() {
    std::vector<TrayIcon*> visible;
    std::ranges::copy_if(icons, std::back_inserter(visible), &TrayIcon::isVisible);
    return visible;
}

} // namespace desktop
