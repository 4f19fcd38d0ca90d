// What the two ways of putting the program's icon into a notification area (the
// StatusNotifierItem over D-Bus, status_notifier_item.h, and the XEmbed tray icon,
// xembed_icon.h) report; TrayIcon (tray_icon.h) chooses between them.
#pragma once

#include <functional>

namespace musicbox::gtk {

// Receives the action codes: TrayClick for a left click or Activate, TrayDoubleClick for a
// left double click (where the tray reports one), TrayRightClick for a right click or
// ContextMenu.
using IconActionHandler = std::function<void(int code)>;
// Told whenever what shows the icon may have changed (see HostPresent).
using IconChangeHandler = std::function<void()>;

}  // namespace musicbox::gtk
