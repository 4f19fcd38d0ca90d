// The notification-area icon on today's Linux desktops, and the program's menu for it.
//
// Published as a StatusNotifierItem over D-Bus (status_notifier_item.h) where a
// StatusNotifierWatcher runs, else put into an XEmbed tray (xembed_icon.h); it moves between
// the two as watchers come and go, so the icon is never lost. The item finds out about the
// watcher without the user-interface thread ever waiting for the bus; until it knows, the
// XEmbed icon stays down, so that a desktop with both never shows two icons.
//
// The item publishes the tray menu too (dbus_menu.h), for panels that draw it themselves; a
// choice from it reaches the program as a choice from the program's own menu does. Panels
// that ask the item for its menu instead (ContextMenu) get the program's own menu, where
// they asked for it.
#pragma once

#include <gtk/gtk.h>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "frame/form.h"
#include "frame/ids.h"
#include "platform/gtk/tray/status_notifier_item.h"
#include "platform/gtk/tray/xembed_icon.h"

namespace musicbox::gtk {

class TrayIcon {
public:
    struct Reports {
        // A click on the icon (TrayClick, TrayDoubleClick, TrayRightClick), with the token
        // that a panel gave for the window to come forward with (empty: none came).
        std::function<void(int code, const std::string& activationToken)> action;
        // What shows the icon may have changed; told from inside Set and Remove too.
        std::function<void()> hostChanged;
        // An item of the tray menu chosen, from the program's menu or a panel's drawing of it.
        std::function<void(ControlId item)> menuChosen;
    };

    explicit TrayIcon(Reports reports);
    ~TrayIcon();
    TrayIcon(const TrayIcon&) = delete;
    TrayIcon& operator=(const TrayIcon&) = delete;

    // Shows the icon, or replaces its picture and tip; false when `icon` is null.
    bool Set(GdkPixbuf* icon, const std::string& tipUtf8);
    void Remove();
    // Whether anything shows the icon now.
    bool HostPresent() const;

    // Pops the program's menu up at the pointer plus (3, 3), or where a panel's ContextMenu
    // asked for it. The menu belongs to `window`. Where the program places its window (X11)
    // the menu goes anywhere on the screen; elsewhere (Wayland) it hangs from the window's
    // own surface and shows only while the window is on the screen.
    void PopupMenu(GtkWidget* window, bool placesWindow);
    // The window is going: its menu goes with it (a later popup makes it anew).
    void DropMenu();

private:
    bool OnXEmbed() const;
    void Choose();
    void OnItemChanged();
    void OnRequest(const ItemRequest& request);
    void BuildMenu(GtkWidget* window);
    void PopupMenuOnWindow(GtkWidget* window, GdkDevice* pointer);
    void PlaceMenu(int& x, int& y) const;

    Reports reports_;
    GdkPixbuf* icon_ = nullptr;  // while the icon is up
    std::string tip_;
    std::optional<std::pair<int, int>> menuAt_;  // while a ContextMenu is handled
    StatusNotifierItem item_;
    // Made the first time the icon goes up where no watcher runs, and kept.
    std::unique_ptr<XEmbedIcon> xembed_;
    GtkWidget* menu_ = nullptr;                               // made at its first popup
    std::array<GtkWidget*, TrayMenuItemCount> menuEntries_{};  // in the order of TrayMenuItems()
};

}  // namespace musicbox::gtk
