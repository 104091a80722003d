#pragma once

#include <QMenu>
#include <QSystemTrayIcon>
#include <vector>

namespace desktop {

/// An icon of the notification area. They are all listed, because an icon that is still there when the process halts
/// lingers on the Windows taskbar. GUI thread only.
class TrayIcon : public QSystemTrayIcon {
public:
    /// Shown at once. `menu` must outlive it.
    TrayIcon(const QPixmap& picture, const QString& toolTip, QMenu& menu);
    ~TrayIcon() override;

    /// Those that the process has in the notification area now.
    static std::vector<TrayIcon*> shown();
};

} // namespace desktop
