#include "platform/gtk/status_notifier_item.h"

#include <unistd.h>

#include <array>
#include <string_view>

#include "frame/ids.h"
#include "frame/texts.h"

namespace musicbox::gtk {
namespace {

constexpr char WatcherName[] = "org.kde.StatusNotifierWatcher";
constexpr char WatcherPath[] = "/StatusNotifierWatcher";
constexpr char ItemPath[] = "/StatusNotifierItem";
constexpr char ItemInterface[] = "org.kde.StatusNotifierItem";
constexpr std::array<const char*, 2> HostSignals = {"StatusNotifierHostRegistered",
                                                    "StatusNotifierHostUnregistered"};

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

// One name per process: two running copies give two icons.
std::string BusName() { return "org.kde.StatusNotifierItem-" + std::to_string(getpid()) + "-1"; }

}  // namespace

// --- On the user-interface thread ---------------------------------------------------------

StatusNotifierItem::StatusNotifierItem(ActionHandler onAction, ChangeHandler onChange,
                                       ItemMenu menu)
    : onAction_(std::move(onAction)),
      onChange_(std::move(onChange)),
      menu_(std::move(menu)),
      context_(g_main_context_new()),
      loop_(g_main_loop_new(context_, FALSE)),
      cancellable_(g_cancellable_new()),
      introspection_(g_dbus_node_info_new_for_xml(ItemXml, nullptr)),
      thread_(nullptr) {
    thread_ = g_thread_new(
        "tray-item",
        +[](gpointer user) -> gpointer {
            static_cast<StatusNotifierItem*>(user)->Serve();
            return nullptr;
        },
        this);
}

StatusNotifierItem::~StatusNotifierItem() {
    RunOnItemThread(&StatusNotifierItem::Stop);
    g_thread_join(thread_);
    // The thread has ended: nothing hands over any more.
    if (handOverSource_ != 0) g_source_remove(handOverSource_);
    if (bus_ != nullptr) g_object_unref(bus_);
    g_dbus_node_info_unref(introspection_);
    g_object_unref(cancellable_);
    g_main_loop_unref(loop_);
    g_main_context_unref(context_);
    if (pixmaps_ != nullptr) g_variant_unref(pixmaps_);
}

void StatusNotifierItem::Show(GdkPixbuf* icon, const std::string& tipUtf8) {
    GVariant* pixmaps = g_variant_ref_sink(Pixmaps(icon));
    {
        const std::lock_guard<std::mutex> lock(lock_);
        std::swap(pixmaps_, pixmaps);
        tip_ = tipUtf8;
        shown_ = true;
    }
    if (pixmaps != nullptr) g_variant_unref(pixmaps);
    RunOnItemThread(&StatusNotifierItem::PictureChanged);
}

void StatusNotifierItem::Hide() {
    {
        const std::lock_guard<std::mutex> lock(lock_);
        shown_ = false;
    }
    RunOnItemThread(&StatusNotifierItem::Update);
}

bool StatusNotifierItem::HostPresent() const { return heard_.present && heard_.hostRegistered; }

// Steps run on the item's thread in the order they were asked for.
void StatusNotifierItem::RunOnItemThread(Step step) {
    struct Queued {
        StatusNotifierItem* item;
        Step step;
    };
    g_main_context_invoke_full(
        context_, G_PRIORITY_DEFAULT,
        +[](gpointer data) -> gboolean {
            auto* queued = static_cast<Queued*>(data);
            (queued->item->*queued->step)();
            return G_SOURCE_REMOVE;
        },
        new Queued{this, step}, +[](gpointer data) { delete static_cast<Queued*>(data); });
}

// What the item's thread handed over, in order: first what it learnt of the watcher, then
// the actions, as a click on the notification area waits while the thread is busy.
void StatusNotifierItem::RunHandedOver() {
    std::optional<Watcher> report;
    std::vector<int> codes;
    {
        const std::lock_guard<std::mutex> lock(lock_);
        report.swap(report_);
        codes.swap(actions_);
        handOverSource_ = 0;
    }
    if (report.has_value()) {
        heard_ = *report;
        onChange_();
    }
    for (int code : codes) onAction_(code);
}

// --- On the item's thread -----------------------------------------------------------------

void StatusNotifierItem::Serve() {
    g_main_context_push_thread_default(context_);
    Connect();
    g_main_loop_run(loop_);
    g_main_context_pop_thread_default(context_);
}

void StatusNotifierItem::Connect() {
    gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, cancellable_, nullptr);
    if (address == nullptr) {
        Report();  // no session bus: no watcher either
        return;
    }
    g_dbus_connection_new_for_address(
        address,
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, cancellable_, OnConnected, this);
    g_free(address);
}

void StatusNotifierItem::OnConnected(GObject*, GAsyncResult* result, gpointer user) {
    auto* self = static_cast<StatusNotifierItem*>(user);
    GDBusConnection* bus = g_dbus_connection_new_for_address_finish(result, nullptr);
    if (self->Going()) {
        if (bus != nullptr) g_object_unref(bus);
    } else if (bus == nullptr) {
        self->Report();
    } else {
        self->Attach(bus);
    }
}

// The item's object stays on the connection; the item comes and goes with its name. The
// watcher is followed by name, and its host signals from whoever owns that name now.
void StatusNotifierItem::Attach(GDBusConnection* bus) {
    bus_ = bus;
    static const GDBusInterfaceVTable vtable = {OnMethodCall, OnGetProperty, nullptr, {}};
    objectId_ = g_dbus_connection_register_object(bus_, ItemPath, introspection_->interfaces[0],
                                                  &vtable, this, nullptr, nullptr);
    if (menu_.exportOn) menu_.exportOn(bus_);
    for (std::size_t i = 0; i < HostSignals.size(); ++i) {
        hostSignals_[i] = g_dbus_connection_signal_subscribe(
            bus_, nullptr, WatcherName, HostSignals[i], WatcherPath, nullptr,
            G_DBUS_SIGNAL_FLAGS_NONE, OnHostSignal, this, nullptr);
    }
    watchId_ = g_bus_watch_name_on_connection(bus_, WatcherName, G_BUS_NAME_WATCHER_FLAGS_NONE,
                                              OnWatcherAppeared, OnWatcherVanished, this, nullptr);
}

// Callbacks run on the item's thread only, which ends before the item does; once the item
// has begun to go they take nothing up.
bool StatusNotifierItem::Going() const { return g_cancellable_is_cancelled(cancellable_) != FALSE; }

// The item goes: it gives its name up, drops what it follows and lets what it sent reach
// the bus before the thread ends. Answers still under way are never taken up.
void StatusNotifierItem::Stop() {
    {
        const std::lock_guard<std::mutex> lock(lock_);
        shown_ = false;
    }
    Update();
    if (bus_ != nullptr) {
        g_bus_unwatch_name(watchId_);
        for (guint subscription : hostSignals_)
            g_dbus_connection_signal_unsubscribe(bus_, subscription);
        if (menu_.withdrawFrom) menu_.withdrawFrom(bus_);
        if (objectId_ != 0) g_dbus_connection_unregister_object(bus_, objectId_);
        g_dbus_connection_flush_sync(bus_, nullptr, nullptr);
    }
    g_cancellable_cancel(cancellable_);
    g_main_loop_quit(loop_);
}

// A new picture and tip: the item is published if it can be, and panels showing it told.
void StatusNotifierItem::PictureChanged() {
    Update();
    if (!published_) return;
    for (const char* signal : {"NewIcon", "NewToolTip", "NewTitle"}) {
        g_dbus_connection_emit_signal(bus_, nullptr, ItemPath, ItemInterface, signal, nullptr,
                                      nullptr);
    }
}

// Published while shown and a watcher runs. The bus handles one connection's calls in order,
// so the watcher is asked to register the item only once its name is taken; releasing the
// name tells the watcher that the item is gone.
void StatusNotifierItem::Update() {
    bool shown = false;
    {
        const std::lock_guard<std::mutex> lock(lock_);
        shown = shown_;
    }
    const bool publish = shown && watcher_.present;
    if (publish == published_) return;
    published_ = publish;
    const std::string name = BusName();
    if (publish) {
        Call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
             g_variant_new("(su)", name.c_str(), 4u /* do not queue */));
        Call(WatcherName, WatcherPath, WatcherName, "RegisterStatusNotifierItem",
             g_variant_new("(s)", name.c_str()));
    } else {
        Call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "ReleaseName",
             g_variant_new("(s)", name.c_str()));
    }
}

// Nothing waits for the answer, so a slow watcher is given the bus's usual time; the answer
// goes to `answered` (on this thread) unless the item has gone meanwhile.
void StatusNotifierItem::Call(const char* destination, const char* path, const char* interface,
                              const char* method, GVariant* arguments,
                              GAsyncReadyCallback answered) {
    if (answered == nullptr) {
        answered = +[](GObject* bus, GAsyncResult* result, gpointer) {
            GVariant* reply =
                g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, nullptr);
            if (reply != nullptr) g_variant_unref(reply);
        };
    }
    g_dbus_connection_call(bus_, destination, path, interface, method, arguments, nullptr,
                           G_DBUS_CALL_FLAGS_NONE, -1, cancellable_, answered, this);
}

// Asked of the watcher itself; a watcher that cannot say counts as having no host.
void StatusNotifierItem::ReadHostRegistered() {
    Call(WatcherName, WatcherPath, "org.freedesktop.DBus.Properties", "Get",
         g_variant_new("(ss)", WatcherName, "IsStatusNotifierHostRegistered"), OnHostRead);
}

void StatusNotifierItem::OnHostRead(GObject* bus, GAsyncResult* result, gpointer user) {
    auto* self = static_cast<StatusNotifierItem*>(user);
    GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, nullptr);
    if (!self->Going() && self->watcher_.present) {
        GVariant* value = nullptr;
        if (reply != nullptr) g_variant_get(reply, "(v)", &value);
        self->watcher_.hostRegistered = value != nullptr &&
                                        g_variant_is_of_type(value, G_VARIANT_TYPE_BOOLEAN) &&
                                        g_variant_get_boolean(value) != FALSE;
        if (value != nullptr) g_variant_unref(value);
        self->Report();
    }
    if (reply != nullptr) g_variant_unref(reply);
}

// A watcher that appears (again) learns of the item anew; the user-interface thread hears of
// it once the watcher has said whether a host is there. One that goes takes the item with it.
void StatusNotifierItem::OnWatcherAppeared(GDBusConnection*, const char*, const char*,
                                           gpointer user) {
    auto* self = static_cast<StatusNotifierItem*>(user);
    self->watcher_.present = true;
    self->watcher_.hostRegistered = false;
    self->Update();
    self->ReadHostRegistered();
}

void StatusNotifierItem::OnWatcherVanished(GDBusConnection*, const char*, gpointer user) {
    auto* self = static_cast<StatusNotifierItem*>(user);
    self->watcher_.present = false;
    self->watcher_.hostRegistered = false;
    self->Update();
    self->Report();
}

// A host came or went: the watcher says whether any is left.
void StatusNotifierItem::OnHostSignal(GDBusConnection*, const char*, const char*, const char*,
                                      const char*, GVariant*, gpointer user) {
    auto* self = static_cast<StatusNotifierItem*>(user);
    if (self->watcher_.present) {
        self->ReadHostRegistered();
    } else {
        self->Report();
    }
}

// Hands the watcher as it is now to the user-interface thread.
void StatusNotifierItem::Report() {
    watcher_.known = true;
    const std::lock_guard<std::mutex> lock(lock_);
    report_ = watcher_;
    HandOver();
}

void StatusNotifierItem::OnMethodCall(GDBusConnection*, const char*, const char*, const char*,
                                      const char* method, GVariant*,
                                      GDBusMethodInvocation* invocation, gpointer user) {
    auto* self = static_cast<StatusNotifierItem*>(user);
    g_dbus_method_invocation_return_value(invocation, nullptr);
    // Other notifications (the middle button, scrolling) give no event.
    int code = 0;
    if (g_strcmp0(method, "Activate") == 0) code = TrayClick;
    if (g_strcmp0(method, "ContextMenu") == 0) code = TrayRightClick;
    if (code == 0) return;
    const std::lock_guard<std::mutex> lock(self->lock_);
    self->actions_.push_back(code);
    self->HandOver();
}

// Under lock_: the user-interface thread's loop takes up what waits when it next runs.
void StatusNotifierItem::HandOver() {
    if (handOverSource_ != 0) return;
    // The user-interface thread's context, the global default (not this thread's own).
    handOverSource_ = g_idle_add_full(
        G_PRIORITY_DEFAULT,
        +[](gpointer user) -> gboolean {
            static_cast<StatusNotifierItem*>(user)->RunHandedOver();
            return G_SOURCE_REMOVE;
        },
        this, nullptr);
}

GVariant* StatusNotifierItem::OnGetProperty(GDBusConnection*, const char*, const char*, const char*,
                                            const char* property, GError**, gpointer user) {
    return static_cast<StatusNotifierItem*>(user)->Property(property);
}

// The item's properties, one row each, as the watcher and the panels read them, from what
// Show last gave it.
GVariant* StatusNotifierItem::Property(const char* name) {
    struct Shown {
        std::string tip;
        GVariant* pixmaps;
        const char* menuPath;
    };
    struct Row {
        std::string_view name;
        GVariant* (*value)(const Shown&);
    };
    static constexpr std::array<Row, 10> Properties = {{
        {"Category", [](const Shown&) { return g_variant_new_string("ApplicationStatus"); }},
        {"Id", [](const Shown&) { return g_variant_new_string(ProgramId); }},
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
        {"Menu", [](const Shown& shown) { return g_variant_new_object_path(shown.menuPath); }},
    }};
    Shown shown{};
    {
        const std::lock_guard<std::mutex> lock(lock_);
        shown = {tip_, pixmaps_ != nullptr ? g_variant_ref(pixmaps_) : nullptr, menu_.path.c_str()};
    }
    GVariant* value = nullptr;
    for (const Row& row : Properties) {
        if (row.name == name) value = row.value(shown);
    }
    if (shown.pixmaps != nullptr) g_variant_unref(shown.pixmaps);
    return value;
}

}  // namespace musicbox::gtk
