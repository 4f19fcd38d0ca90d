// The icon as a StatusNotifierItem over D-Bus, registered with org.kde.StatusNotifierWatcher.
//
// Everything the item says on the session bus it says from a thread of its own: panels read
// its picture, tip and menu, and it registers with a watcher that appears, while the
// user-interface thread is blocked (the start-up fetch holds it for up to 20 seconds), and
// the user-interface thread never waits for the bus. What the item is asked to do
// (Activate, ContextMenu, a choice from its menu) and what it learns of the watcher are
// handed to the user-interface thread and run when its loop does.
//
// The item lives on the shared session connection (g_bus_get), its objects registered and
// its signals followed from its own thread, whose context is that thread's default, so that
// GDBus dispatches to that thread: its menu (dbus_menu.h), published by libdbusmenu, can only
// live on that connection, and panels look for the menu on the connection that registered
// the item.
//
// Shown, the item is published whenever a watcher runs: it registers its object's path with
// each watcher that appears, and watchers follow it by the connection's name, so it leaves
// their lists when the connection closes with the program (the program takes its icon away
// only as it ends). It counts as shown only while the watcher has a host (a panel) registered and
// lists the item among its RegisteredStatusNotifierItems: a watcher alone shows nothing, and one
// that has dropped the item shows nothing either. A dropped item registers again (at most
// once a second). Losing the session bus counts as losing the watcher.
#pragma once

#include <gio/gio.h>

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/gtk/tray/item_picture.h"
#include "platform/gtk/tray/icon_handlers.h"

namespace musicbox::gtk {

// A menu published beside the item: an object on the item's connection, served on the
// item's thread, whose path the item advertises as its Menu. The default is none.
struct ItemMenu {
    std::string path = "/NO_DBUSMENU";
    // Run on the item's thread: once its connection is up, and before the item goes.
    // `choose` takes the position of an entry chosen, from either thread.
    std::function<void(GDBusConnection* itemBus, std::function<void(int position)> choose)>
        exportOn;
    std::function<void(GDBusConnection* itemBus)> withdrawFrom;
};

// What a panel asked of the item, as the user-interface thread is told of it.
struct ItemRequest {
    int code = 0;           // the action code; 0 for a choice from the menu
    int menuPosition = -1;  // the entry chosen
    // Where ContextMenu asked for the menu (screen coordinates), for TrayRightClick.
    std::optional<std::pair<int, int>> at;
    // The token given with ProvideXdgActivationToken before Activate, for TrayClick.
    std::string activationToken;
};

class StatusNotifierItem final {
public:
    using RequestHandler = std::function<void(const ItemRequest&)>;

    // `onChange` is told whenever the watcher, its host or its list may have changed, once
    // the item knows (see WatcherKnown).
    StatusNotifierItem(RequestHandler onRequest, IconChangeHandler onChange, ItemMenu menu = {});
    ~StatusNotifierItem();
    StatusNotifierItem(const StatusNotifierItem&) = delete;
    StatusNotifierItem& operator=(const StatusNotifierItem&) = delete;

    void Show(GdkPixbuf* icon, const std::string& tipUtf8);
    // The theme's icon for the picture Show gives (see ProgramThemeIcon); none unless set.
    void SetThemeIcon(const ThemeIcon& icon);
    void Hide();
    bool HostPresent() const;
    // Whether the item has found out if a watcher runs (false until the bus has answered).
    bool WatcherKnown() const { return heard_.known; }
    // Whether a watcher runs, so that the item is published while shown.
    bool WatcherPresent() const { return heard_.present; }

private:
    struct Watcher {
        bool known = false;
        bool present = false;
        bool hostRegistered = false;
        bool listed = false;  // the watcher lists the item
    };
    using Step = void (StatusNotifierItem::*)();

    // From the user-interface thread.
    void RunOnItemThread(Step step);
    void RunHandedOver();

    // On the item's thread.
    void Serve();
    void Connect();
    void Attach(GDBusConnection* bus);
    void Stop();
    bool Going() const;
    void PictureChanged();
    void Update();
    void Call(const char* destination, const char* path, const char* interface, const char* method,
              GVariant* arguments, GAsyncReadyCallback answered = nullptr);
    void Register();
    void RegisterAgain();
    void ReadHostRegistered();
    void ReadListed();
    void Report();
    void ReportSettled();
    // Whether an entry of the watcher's list, or of its item signals, is this item.
    bool IsThisItem(const char* entry) const;
    void Request(ItemRequest request);
    void HandOver();
    GVariant* Property(const char* name);

    static void OnConnected(GObject*, GAsyncResult* result, gpointer user);
    static void OnMethodCall(GDBusConnection*, const char*, const char*, const char*,
                             const char* method, GVariant*, GDBusMethodInvocation* invocation,
                             gpointer user);
    static GVariant* OnGetProperty(GDBusConnection*, const char*, const char*, const char*,
                                   const char* property, GError**, gpointer user);
    static void OnWatcherAppeared(GDBusConnection*, const char*, const char*, gpointer user);
    static void OnWatcherVanished(GDBusConnection*, const char*, gpointer user);
    static void OnHostSignal(GDBusConnection*, const char*, const char*, const char*, const char*,
                             GVariant*, gpointer user);
    static void OnHostRead(GObject* bus, GAsyncResult* result, gpointer user);
    static void OnItemSignal(GDBusConnection*, const char*, const char*, const char*,
                             const char* signal, GVariant* parameters, gpointer user);
    static void OnListRead(GObject* bus, GAsyncResult* result, gpointer user);

    RequestHandler onRequest_;
    IconChangeHandler onChange_;
    const ItemMenu menu_;
    Watcher heard_;  // on the user-interface thread: as the item's thread last told of it

    // Shared by the two threads, under lock_: what Show last gave (the picture as the
    // protocol carries it, the tip, whether to be published at all), and what waits for the
    // user-interface thread.
    std::mutex lock_;
    GVariant* pixmaps_ = nullptr;
    std::string tip_;
    ThemeIcon themeIcon_;
    bool shown_ = false;
    std::string activationToken_;  // given for the next Activate
    std::vector<ItemRequest> requests_;
    std::optional<Watcher> report_;
    guint handOverSource_ = 0;  // on the user-interface thread's context

    // The item's thread; what follows only it touches, once it runs.
    GMainContext* context_;
    GMainLoop* loop_;
    GCancellable* cancellable_;  // what is under way on the bus when the item goes
    GDBusNodeInfo* introspection_;
    GThread* thread_;
    GDBusConnection* bus_ = nullptr;  // the shared session connection
    guint objectId_ = 0;
    guint watchId_ = 0;
    guint hostSignals_[2] = {0, 0};
    guint itemSignals_[2] = {0, 0};
    Watcher watcher_;
    bool published_ = false;            // shown, a watcher runs, and it was asked to register
    gint64 registeredAt_ = 0;           // when the watcher was last asked to register the item
    GSource* registerAgain_ = nullptr;  // a registration waiting for its second to pass
    int answersAwaited_ = 0;            // from the watcher, to what the item asked it
};

}  // namespace musicbox::gtk
