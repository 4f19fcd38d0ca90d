// One way of putting the program's icon into a notification area: the StatusNotifierItem
// over D-Bus (status_notifier_item.h) or the XEmbed tray icon (xembed_icon.h). TrayIcon
// (tray_icon.h) chooses between them.
#pragma once

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <functional>
#include <string>

namespace musicbox::gtk {

class NotificationIcon {
public:
    // Receives the action codes: TrayClick for a left click or Activate, TrayDoubleClick
    // for a left double click (where the tray reports one), TrayRightClick for a right
    // click or ContextMenu.
    using ActionHandler = std::function<void(int code)>;
    // Told whenever what shows the icon may have changed (see HostPresent).
    using ChangeHandler = std::function<void()>;

    virtual ~NotificationIcon() = default;

    // Puts the icon up, or replaces its picture and tip; `icon` is not null.
    virtual void Show(GdkPixbuf* icon, const std::string& tipUtf8) = 0;
    virtual void Hide() = 0;
    // Whether a notification area shows the icon now.
    virtual bool HostPresent() const = 0;
};

}  // namespace musicbox::gtk
