// The notification-area icon on today's Linux desktops.
//
// Published as a StatusNotifierItem over D-Bus and registered with
// org.kde.StatusNotifierWatcher; where no watcher runs, an XEmbed tray icon
// (GtkStatusIcon) stands in. The icon counts as shown only when the watcher has a host (a
// panel) registered. Losing the session bus does not end the program: the icon moves to
// the XEmbed tray.
//
// The item's D-Bus object answers on a thread of its own, with a connection of its own, so
// that a panel can read its picture and tip while the user-interface thread is blocked (the
// start-up fetch holds it for up to 20 seconds). What the item is asked to do (Activate,
// ContextMenu) is handed to the user-interface thread and runs when its loop does. The item
// registers again whenever a watcher appears, and it moves between the two as watchers come and go,
// so the icon is never lost.
#pragma once

#include <gio/gio.h>
#include <gtk/gtk.h>

#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace musicbox::gtk {

class TrayIcon {
public:
    // Receives the action codes: TrayClick for a left click or Activate, TrayDoubleClick
    // for a left double click (where the tray reports one), TrayRightClick for a right
    // click or ContextMenu.
    using ActionHandler = std::function<void(int code)>;
    // Told whenever what shows the icon may have changed (see HostPresent).
    using HostChangeHandler = std::function<void()>;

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
    void Publish();
    void ExportItem();
    void WithdrawItem();
    void RegisterWithWatcher();
    void ReadHostRegistered();
    void ShowStatusIcon(bool visible);
    GVariant* Property(const char* name);
    void StartItemThread();
    void StopItemThread();
    // From the item's thread: queues an action code for the user-interface thread.
    void HandOver(int code);
    void RunHandedOver();
    void ConnectStatusIcon();

    static void OnMethodCall(GDBusConnection*, const char*, const char*, const char*,
                             const char* method, GVariant*, GDBusMethodInvocation* invocation,
                             gpointer user);
    static GVariant* OnGetProperty(GDBusConnection*, const char*, const char*, const char*,
                                   const char* property, GError**, gpointer user);
    static void OnWatcherAppeared(GDBusConnection*, const char*, const char*, gpointer user);
    static void OnWatcherVanished(GDBusConnection*, const char*, gpointer user);
    static void OnHostSignal(GDBusConnection*, const char*, const char*, const char*, const char*,
                             GVariant*, gpointer user);

    ActionHandler onAction_;
    HostChangeHandler onHostChange_;
    GdkPixbuf* icon_ = nullptr;
    std::string tip_;

    // What the item's thread reads and writes, under itemLock_: the picture and tip as the
    // item shows them, and the actions waiting for the user-interface thread.
    std::mutex itemLock_;
    GVariant* itemPixmaps_ = nullptr;
    std::string itemTip_;
    std::vector<int> handedOver_;
    guint handOverSource_ = 0;  // on the user-interface thread's context

    GMainContext* itemContext_ = nullptr;
    GMainLoop* itemLoop_ = nullptr;
    GThread* itemThread_ = nullptr;
    GDBusConnection* itemBus_ = nullptr;  // the item's own connection, served by its thread
    bool installed_ = false;
    GDBusConnection* bus_ = nullptr;
    GDBusNodeInfo* introspection_ = nullptr;
    guint watchId_ = 0;
    guint objectId_ = 0;      // the item's object on its own connection
    bool published_ = false;  // the item's name is taken and the watcher told
    bool watcherPresent_ = false;
    // Whether a panel (a StatusNotifierHost) shows the watcher's items: a watcher alone
    // shows nothing.
    bool hostRegistered_ = false;
    guint hostSignals_[2] = {0, 0};
    std::string watcherOwner_;  // the watcher's unique bus name
    std::string busName_;
    GtkStatusIcon* statusIcon_ = nullptr;
};

}  // namespace musicbox::gtk
