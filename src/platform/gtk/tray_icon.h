// The notification-area icon on today's Linux desktops.
//
// Published as a StatusNotifierItem over D-Bus (status_notifier_item.h) where a
// StatusNotifierWatcher runs, else put into an XEmbed tray (xembed_icon.h); it moves between
// the two as watchers come and go, so the icon is never lost. The item finds out about the
// watcher without the user-interface thread ever waiting for the bus; until it knows, the
// XEmbed icon stays down, so that a desktop with both never shows two icons.
#pragma once

#include <gtk/gtk.h>

#include <memory>
#include <string>

#include "platform/gtk/status_notifier_item.h"
#include "platform/gtk/xembed_icon.h"

namespace musicbox::gtk {

class TrayIcon {
public:
    using ActionHandler = NotificationIcon::ActionHandler;
    using HostChangeHandler = NotificationIcon::ChangeHandler;

    TrayIcon(ActionHandler onAction, HostChangeHandler onHostChange);
    ~TrayIcon();
    TrayIcon(const TrayIcon&) = delete;
    TrayIcon& operator=(const TrayIcon&) = delete;

    // Shows the icon, or replaces its picture and tip; false when `icon` is null.
    bool Set(GdkPixbuf* icon, const std::string& tipUtf8);
    void Remove();
    // Whether anything shows the icon now.
    bool HostPresent() const;

private:
    bool OnXEmbed() const;
    void Choose();
    void OnItemChanged();

    ActionHandler onAction_;
    HostChangeHandler onHostChange_;
    GdkPixbuf* icon_ = nullptr;  // while the icon is up
    std::string tip_;
    StatusNotifierItem item_;
    // Made the first time the icon goes up where no watcher runs, and kept.
    std::unique_ptr<XEmbedIcon> xembed_;
};

}  // namespace musicbox::gtk
