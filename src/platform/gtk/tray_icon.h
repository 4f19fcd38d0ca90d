// The notification-area icon on today's Linux desktops.
//
// Published as a StatusNotifierItem over D-Bus (status_notifier_item.h) where a
// StatusNotifierWatcher runs, else put into an XEmbed tray (xembed_icon.h); it moves between
// the two as watchers come and go, so the icon is never lost. The item finds out about the
// watcher without the user-interface thread ever waiting for the bus; until it knows, the
// XEmbed icon stays down, so that a desktop with both never shows two icons.
//
// The item publishes the tray menu too (item_menu.h), for panels that draw it themselves; a
// choice from it reaches the program as a choice from the program's own menu does. Panels
// that ask the item for its menu instead (ContextMenu) get the program's own menu, where
// they asked for it.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "frame/ids.h"
#include "platform/gtk/status_notifier_item.h"
#include "platform/gtk/xembed_icon.h"

namespace musicbox::gtk {

class TrayIcon {
public:
    using ActionHandler = NotificationIcon::ActionHandler;
    using HostChangeHandler = NotificationIcon::ChangeHandler;
    // Told of the item of the tray menu chosen from a panel's drawing of the menu.
    using MenuChoiceHandler = std::function<void(ControlId item)>;

    TrayIcon(ActionHandler onAction, HostChangeHandler onHostChange,
             MenuChoiceHandler onMenuChoice);
    ~TrayIcon();
    TrayIcon(const TrayIcon&) = delete;
    TrayIcon& operator=(const TrayIcon&) = delete;

    // Shows the icon, or replaces its picture and tip; false when `icon` is null.
    bool Set(GdkPixbuf* icon, const std::string& tipUtf8);
    void Remove();
    // Whether anything shows the icon now.
    bool HostPresent() const;
    // Where the menu goes: while the action of a panel's ContextMenu is handled, (x, y), the
    // pointer, become the place the panel asked for, put on the nearest monitor when it is
    // off every one; otherwise they stay.
    void PlaceMenu(int& x, int& y) const;

private:
    bool OnXEmbed() const;
    void Choose();
    void OnItemChanged();
    void OnRequest(const ItemRequest& request);

    ActionHandler onAction_;
    HostChangeHandler onHostChange_;
    MenuChoiceHandler onMenuChoice_;
    GdkPixbuf* icon_ = nullptr;  // while the icon is up
    std::string tip_;
    std::optional<std::pair<int, int>> menuAt_;  // while a ContextMenu is handled
    StatusNotifierItem item_;
    // Made the first time the icon goes up where no watcher runs, and kept.
    std::unique_ptr<XEmbedIcon> xembed_;
};

}  // namespace musicbox::gtk
