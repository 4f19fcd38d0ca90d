#include "platform/gtk/tray_icon.h"

#include <unistd.h>

#include <array>
#include <string_view>

#include "frame/ids.h"

namespace musicbox::gtk {
namespace {

constexpr char WatcherName[] = "org.kde.StatusNotifierWatcher";
constexpr char ItemPath[] = "/StatusNotifierItem";
constexpr char ItemInterface[] = "org.kde.StatusNotifierItem";
constexpr int CallTimeout = 1000;  // milliseconds; the bus is local

constexpr char ItemXml[] = R"xml(
<node>
  <interface name="org.kde.StatusNotifierItem">
    <property name="Category" type="s" access="read"/>
    <property name="Id" type="s" access="read"/>
    <property name="Title" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="WindowId" type="i" access="read"/>
    <property name="IconName" type="s" access="read"/>
    <property name="IconPixmap" type="a(iiay)" access="read"/>
    <property name="ToolTip" type="(sa(iiay)ss)" access="read"/>
    <property name="ItemIsMenu" type="b" access="read"/>
    <property name="Menu" type="o" access="read"/>
    <method name="Activate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="SecondaryActivate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="ContextMenu"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="Scroll"><arg name="delta" type="i" direction="in"/><arg name="orientation" type="s" direction="in"/></method>
    <signal name="NewTitle"/>
    <signal name="NewIcon"/>
    <signal name="NewToolTip"/>
    <signal name="NewStatus"><arg name="status" type="s"/></signal>
  </interface>
</node>)xml";

// The picture as the item protocol carries it: ARGB32 pixels in network byte order.
GVariant* Pixmaps(GdkPixbuf* icon) {
    GVariantBuilder pixmaps;
    g_variant_builder_init(&pixmaps, G_VARIANT_TYPE("a(iiay)"));
    if (icon != nullptr) {
        const int width = gdk_pixbuf_get_width(icon), height = gdk_pixbuf_get_height(icon);
        const int channels = gdk_pixbuf_get_n_channels(icon),
                  stride = gdk_pixbuf_get_rowstride(icon);
        const guchar* pixels = gdk_pixbuf_read_pixels(icon);
        GByteArray* argb = g_byte_array_sized_new(static_cast<guint>(width * height * 4));
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                const guchar* p = pixels + y * stride + x * channels;
                const guchar pixel[4] = {channels == 4 ? p[3] : guchar{255}, p[0], p[1], p[2]};
                g_byte_array_append(argb, pixel, 4);
            }
        }
        GBytes* bytes = g_byte_array_free_to_bytes(argb);
        g_variant_builder_add(&pixmaps, "(ii@ay)", width, height,
                              g_variant_new_from_bytes(G_VARIANT_TYPE_BYTESTRING, bytes, TRUE));
        g_bytes_unref(bytes);
    }
    return g_variant_builder_end(&pixmaps);
}

}  // namespace

TrayIcon::TrayIcon(ActionHandler onAction, HostChangeHandler onHostChange)
    : onAction_(std::move(onAction)), onHostChange_(std::move(onHostChange)) {
    bus_ = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (bus_ == nullptr) return;  // no session bus: the XEmbed tray only
    // The shared connection ends the process when the bus goes away; the program runs on
    // without it (the watcher then counts as gone, see OnWatcherVanished).
    g_dbus_connection_set_exit_on_close(bus_, FALSE);
    introspection_ = g_dbus_node_info_new_for_xml(ItemXml, nullptr);
    StartItemThread();
    // Whether a watcher runs now: the icon is put up before the message loop first runs.
    GVariant* owner = g_dbus_connection_call_sync(
        bus_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "GetNameOwner", g_variant_new("(s)", WatcherName), G_VARIANT_TYPE("(s)"),
        G_DBUS_CALL_FLAGS_NONE, CallTimeout, nullptr, nullptr);
    if (owner != nullptr) {
        const char* unique = nullptr;
        g_variant_get(owner, "(&s)", &unique);
        watcherOwner_ = unique;
        watcherPresent_ = true;
        g_variant_unref(owner);
        ReadHostRegistered();
    }
    constexpr std::array<const char*, 2> HostSignals = {"StatusNotifierHostRegistered",
                                                        "StatusNotifierHostUnregistered"};
    for (std::size_t i = 0; i < HostSignals.size(); ++i) {
        hostSignals_[i] = g_dbus_connection_signal_subscribe(
            bus_, nullptr /* any sender: the watcher may change hands */, WatcherName,
            HostSignals[i], "/StatusNotifierWatcher", nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
            OnHostSignal, this, nullptr);
    }
    watchId_ = g_bus_watch_name_on_connection(bus_, WatcherName, G_BUS_NAME_WATCHER_FLAGS_NONE,
                                              OnWatcherAppeared, OnWatcherVanished, this, nullptr);
}

TrayIcon::~TrayIcon() {
    // First, as hiding the XEmbed icon reports at once that it is no longer embedded.
    if (statusIcon_ != nullptr) g_signal_handlers_disconnect_by_data(statusIcon_, this);
    Remove();
    StopItemThread();
    if (watchId_ != 0) g_bus_unwatch_name(watchId_);
    for (guint subscription : hostSignals_) {
        if (subscription != 0) g_dbus_connection_signal_unsubscribe(bus_, subscription);
    }
    if (statusIcon_ != nullptr) g_object_unref(statusIcon_);
    if (introspection_ != nullptr) g_dbus_node_info_unref(introspection_);
    if (bus_ != nullptr) {
        g_dbus_connection_flush_sync(bus_, nullptr, nullptr);
        g_object_unref(bus_);
    }
    if (icon_ != nullptr) g_object_unref(icon_);
    if (itemPixmaps_ != nullptr) g_variant_unref(itemPixmaps_);
}

// The item's own connection and the thread that serves its object.
void TrayIcon::StartItemThread() {
    gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (address == nullptr) return;
    itemBus_ = g_dbus_connection_new_for_address_sync(
        address,
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
    g_free(address);
    if (itemBus_ == nullptr) return;
    itemContext_ = g_main_context_new();
    itemLoop_ = g_main_loop_new(itemContext_, FALSE);
    // Registered with the item thread's context as the thread default (before that thread
    // owns it), so that the object's calls are dispatched there.
    static const GDBusInterfaceVTable vtable = {OnMethodCall, OnGetProperty, nullptr, {}};
    g_main_context_push_thread_default(itemContext_);
    objectId_ = g_dbus_connection_register_object(itemBus_, ItemPath, introspection_->interfaces[0],
                                                  &vtable, this, nullptr, nullptr);
    g_main_context_pop_thread_default(itemContext_);
    itemThread_ = g_thread_new(
        "tray-item",
        +[](gpointer loop) -> gpointer {
            GMainContext* context = g_main_loop_get_context(static_cast<GMainLoop*>(loop));
            g_main_context_push_thread_default(context);
            g_main_loop_run(static_cast<GMainLoop*>(loop));
            g_main_context_pop_thread_default(context);
            return nullptr;
        },
        itemLoop_);
}

void TrayIcon::StopItemThread() {
    if (objectId_ != 0) g_dbus_connection_unregister_object(itemBus_, objectId_);
    objectId_ = 0;
    if (itemThread_ != nullptr) {
        g_main_loop_quit(itemLoop_);
        g_thread_join(itemThread_);
        itemThread_ = nullptr;
    }
    if (itemLoop_ != nullptr) g_main_loop_unref(itemLoop_);
    if (itemContext_ != nullptr) g_main_context_unref(itemContext_);
    itemLoop_ = nullptr;
    itemContext_ = nullptr;
    if (itemBus_ != nullptr) {
        g_dbus_connection_flush_sync(itemBus_, nullptr, nullptr);
        g_object_unref(itemBus_);
    }
    itemBus_ = nullptr;
    if (handOverSource_ != 0) g_source_remove(handOverSource_);
    handOverSource_ = 0;
}

bool TrayIcon::Set(GdkPixbuf* icon, const std::string& tipUtf8) {
    if (icon == nullptr) return false;
    if (icon_ != nullptr) g_object_unref(icon_);
    icon_ = GDK_PIXBUF(g_object_ref(icon));
    tip_ = tipUtf8;
    {
        const std::lock_guard<std::mutex> lock(itemLock_);
        if (itemPixmaps_ != nullptr) g_variant_unref(itemPixmaps_);
        itemPixmaps_ = g_variant_ref_sink(Pixmaps(icon_));
        itemTip_ = tip_;
    }
    installed_ = true;
    Publish();
    if (published_) {
        for (const char* signal : {"NewIcon", "NewToolTip", "NewTitle"}) {
            g_dbus_connection_emit_signal(itemBus_, nullptr, ItemPath, ItemInterface, signal,
                                          nullptr, nullptr);
        }
    }
    return true;
}

void TrayIcon::Remove() {
    installed_ = false;
    Publish();
}

bool TrayIcon::HostPresent() const {
    if (!installed_) return false;
    if (published_) return watcherPresent_ && hostRegistered_;
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    return statusIcon_ != nullptr && gtk_status_icon_is_embedded(statusIcon_);
    G_GNUC_END_IGNORE_DEPRECATIONS
}

// The item where a watcher runs, else the XEmbed icon; nothing once removed.
void TrayIcon::Publish() {
    const bool asItem = installed_ && itemBus_ != nullptr && watcherPresent_;
    if (asItem) {
        ExportItem();
    } else {
        WithdrawItem();
    }
    ShowStatusIcon(installed_ && !asItem);
}

// The object stays on the item's own connection; the item comes and goes with its name.
void TrayIcon::ExportItem() {
    if (published_ || objectId_ == 0) return;
    published_ = true;
    // One name per process: two running copies give two icons.
    busName_ = "org.kde.StatusNotifierItem-" + std::to_string(getpid()) + "-1";
    GVariant* reply = g_dbus_connection_call_sync(
        itemBus_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "RequestName", g_variant_new("(su)", busName_.c_str(), 4u /* do not queue */),
        G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, CallTimeout, nullptr, nullptr);
    if (reply != nullptr) g_variant_unref(reply);
    RegisterWithWatcher();
}

void TrayIcon::WithdrawItem() {
    if (!published_) return;
    published_ = false;
    // Releasing the name tells the watcher that the item is gone.
    GVariant* reply = g_dbus_connection_call_sync(
        itemBus_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "ReleaseName", g_variant_new("(s)", busName_.c_str()), G_VARIANT_TYPE("(u)"),
        G_DBUS_CALL_FLAGS_NONE, CallTimeout, nullptr, nullptr);
    if (reply != nullptr) g_variant_unref(reply);
}

void TrayIcon::RegisterWithWatcher() {
    GVariant* reply = g_dbus_connection_call_sync(
        itemBus_, WatcherName, "/StatusNotifierWatcher", WatcherName, "RegisterStatusNotifierItem",
        g_variant_new("(s)", busName_.c_str()), nullptr, G_DBUS_CALL_FLAGS_NONE, CallTimeout,
        nullptr, nullptr);
    if (reply != nullptr) g_variant_unref(reply);
}

// Asked of the watcher itself; a watcher that cannot say counts as having no host.
void TrayIcon::ReadHostRegistered() {
    hostRegistered_ = false;
    GVariant* reply = g_dbus_connection_call_sync(
        bus_, WatcherName, "/StatusNotifierWatcher", "org.freedesktop.DBus.Properties", "Get",
        g_variant_new("(ss)", WatcherName, "IsStatusNotifierHostRegistered"), G_VARIANT_TYPE("(v)"),
        G_DBUS_CALL_FLAGS_NONE, CallTimeout, nullptr, nullptr);
    if (reply == nullptr) return;
    GVariant* value = nullptr;
    g_variant_get(reply, "(v)", &value);
    if (g_variant_is_of_type(value, G_VARIANT_TYPE_BOOLEAN))
        hostRegistered_ = g_variant_get_boolean(value) != FALSE;
    g_variant_unref(value);
    g_variant_unref(reply);
}

// A host came or went: the watcher says whether any is left.
void TrayIcon::OnHostSignal(GDBusConnection*, const char*, const char*, const char*, const char*,
                            GVariant*, gpointer user) {
    auto* self = static_cast<TrayIcon*>(user);
    if (self->watcherPresent_) self->ReadHostRegistered();
    self->onHostChange_();
}

G_GNUC_BEGIN_IGNORE_DEPRECATIONS
void TrayIcon::ShowStatusIcon(bool visible) {
    if (!visible) {
        if (statusIcon_ != nullptr) gtk_status_icon_set_visible(statusIcon_, FALSE);
        return;
    }
    if (statusIcon_ == nullptr) {
        statusIcon_ = gtk_status_icon_new();
        ConnectStatusIcon();
    }
    gtk_status_icon_set_from_pixbuf(statusIcon_, icon_);
    gtk_status_icon_set_tooltip_text(statusIcon_, tip_.c_str());
    gtk_status_icon_set_title(statusIcon_, tip_.c_str());
    gtk_status_icon_set_visible(statusIcon_, TRUE);
}

// The tray reports on the release, as the notification area does: a left release gives
// TrayClick, the second press of a left double click TrayDoubleClick (so a double click
// gives 1, 2, 1), a right release TrayRightClick; presses and a held button give nothing.
// GtkStatusIcon's own "activate" and "popup-menu" act on the press and stay unconnected.
void TrayIcon::ConnectStatusIcon() {
    g_signal_connect(statusIcon_, "notify::embedded",
                     G_CALLBACK(+[](GObject*, GParamSpec*, gpointer user) {
                         static_cast<TrayIcon*>(user)->onHostChange_();
                     }),
                     this);
    g_signal_connect(
        statusIcon_, "button-press-event",
        G_CALLBACK(+[](GtkStatusIcon*, GdkEventButton* event, gpointer user) -> gboolean {
            if (event->type == GDK_2BUTTON_PRESS && event->button == GDK_BUTTON_PRIMARY) {
                static_cast<TrayIcon*>(user)->onAction_(TrayDoubleClick);
            }
            return TRUE;
        }),
        this);
    g_signal_connect(
        statusIcon_, "button-release-event",
        G_CALLBACK(+[](GtkStatusIcon*, GdkEventButton* event, gpointer user) -> gboolean {
            auto* self = static_cast<TrayIcon*>(user);
            if (event->button == GDK_BUTTON_PRIMARY) self->onAction_(TrayClick);
            if (event->button == GDK_BUTTON_SECONDARY) self->onAction_(TrayRightClick);
            return TRUE;
        }),
        this);
}
G_GNUC_END_IGNORE_DEPRECATIONS

void TrayIcon::OnMethodCall(GDBusConnection*, const char*, const char*, const char*,
                            const char* method, GVariant*, GDBusMethodInvocation* invocation,
                            gpointer user) {
    auto* self = static_cast<TrayIcon*>(user);
    g_dbus_method_invocation_return_value(invocation, nullptr);
    // Other notifications (the middle button, scrolling) give no event.
    if (g_strcmp0(method, "Activate") == 0) self->HandOver(TrayClick);
    if (g_strcmp0(method, "ContextMenu") == 0) self->HandOver(TrayRightClick);
}

// On the item's thread. The action waits, in order, until the user-interface thread's loop
// takes it up, as a click on the notification area waits while the thread is busy.
void TrayIcon::HandOver(int code) {
    const std::lock_guard<std::mutex> lock(itemLock_);
    handedOver_.push_back(code);
    if (handOverSource_ != 0) return;
    // The user-interface thread's context, the global default (not this thread's own).
    handOverSource_ = g_idle_add_full(
        G_PRIORITY_DEFAULT,
        +[](gpointer user) -> gboolean {
            static_cast<TrayIcon*>(user)->RunHandedOver();
            return G_SOURCE_REMOVE;
        },
        this, nullptr);
}

void TrayIcon::RunHandedOver() {
    std::vector<int> codes;
    {
        const std::lock_guard<std::mutex> lock(itemLock_);
        codes.swap(handedOver_);
        handOverSource_ = 0;
    }
    for (int code : codes) onAction_(code);
}

GVariant* TrayIcon::OnGetProperty(GDBusConnection*, const char*, const char*, const char*,
                                  const char* property, GError**, gpointer user) {
    return static_cast<TrayIcon*>(user)->Property(property);
}

// The item's properties, one row each, as the watcher and the panels read them; read on the
// item's thread, from what Set last gave it.
GVariant* TrayIcon::Property(const char* name) {
    struct Shown {
        std::string tip;
        GVariant* pixmaps;
    };
    struct Row {
        std::string_view name;
        GVariant* (*value)(const Shown&);
    };
    static constexpr std::array<Row, 10> Properties = {{
        {"Category", [](const Shown&) { return g_variant_new_string("ApplicationStatus"); }},
        {"Id", [](const Shown&) { return g_variant_new_string("marovi-musicbox"); }},
        {"Title", [](const Shown& shown) { return g_variant_new_string(shown.tip.c_str()); }},
        {"Status", [](const Shown&) { return g_variant_new_string("Active"); }},
        {"WindowId", [](const Shown&) { return g_variant_new_int32(0); }},
        {"IconName", [](const Shown&) { return g_variant_new_string(""); }},
        {"IconPixmap",
         [](const Shown& shown) {
             return shown.pixmaps != nullptr ? g_variant_ref(shown.pixmaps) : Pixmaps(nullptr);
         }},
        {"ToolTip",
         [](const Shown& shown) {
             return g_variant_new("(s@a(iiay)ss)", "", Pixmaps(nullptr), shown.tip.c_str(), "");
         }},
        {"ItemIsMenu", [](const Shown&) { return g_variant_new_boolean(FALSE); }},
        {"Menu", [](const Shown&) { return g_variant_new_object_path("/NO_DBUSMENU"); }},
    }};
    Shown shown{};
    {
        const std::lock_guard<std::mutex> lock(itemLock_);
        shown = {itemTip_, itemPixmaps_ != nullptr ? g_variant_ref(itemPixmaps_) : nullptr};
    }
    GVariant* value = nullptr;
    for (const Row& row : Properties) {
        if (row.name == name) value = row.value(shown);
    }
    if (shown.pixmaps != nullptr) g_variant_unref(shown.pixmaps);
    return value;
}

// A watcher that appears (again) learns of the item anew; one that goes leaves the icon
// to the XEmbed tray.
void TrayIcon::OnWatcherAppeared(GDBusConnection*, const char*, const char* owner, gpointer user) {
    auto* self = static_cast<TrayIcon*>(user);
    const bool sameWatcher = self->watcherPresent_ && self->watcherOwner_ == owner;
    self->watcherPresent_ = true;
    self->watcherOwner_ = owner;
    if (sameWatcher) return;  // the one the item registered with at start-up
    self->ReadHostRegistered();
    if (self->published_) {
        self->RegisterWithWatcher();
    } else {
        self->Publish();
    }
}

void TrayIcon::OnWatcherVanished(GDBusConnection*, const char*, gpointer user) {
    auto* self = static_cast<TrayIcon*>(user);
    self->watcherPresent_ = false;
    self->hostRegistered_ = false;
    self->watcherOwner_.clear();
    self->Publish();
    self->onHostChange_();
}

}  // namespace musicbox::gtk
