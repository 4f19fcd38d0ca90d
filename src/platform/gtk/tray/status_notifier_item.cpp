#include "platform/gtk/tray/status_notifier_item.h"

#include <array>
#include <string_view>

#include "frame/ids.h"
#include "frame/texts.h"
#include "platform/gtk/tray/item_bus_names.h"
#include "platform/gtk/tray/item_picture.h"

namespace musicbox::gtk {
namespace {

constexpr char ItemXml[] = R"xml(
<node>
  <interface name="org.kde.StatusNotifierItem">
    <property name="Category" type="s" access="read"/>
    <property name="Id" type="s" access="read"/>
    <property name="Title" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="WindowId" type="i" access="read"/>
    <property name="IconName" type="s" access="read"/>
    <property name="IconThemePath" type="s" access="read"/>
    <property name="IconPixmap" type="a(iiay)" access="read"/>
    <property name="ToolTip" type="(sa(iiay)ss)" access="read"/>
    <property name="ItemIsMenu" type="b" access="read"/>
    <property name="Menu" type="o" access="read"/>
    <method name="Activate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="SecondaryActivate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="ContextMenu"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="ProvideXdgActivationToken"><arg name="token" type="s" direction="in"/></method>
    <method name="Scroll"><arg name="delta" type="i" direction="in"/><arg name="orientation" type="s" direction="in"/></method>
    <signal name="NewTitle"/>
    <signal name="NewIcon"/>
    <signal name="NewToolTip"/>
    <signal name="NewStatus"><arg name="status" type="s"/></signal>
  </interface>
</node>)xml";

}  // namespace

// --- On the user-interface thread ---------------------------------------------------------

StatusNotifierItem::StatusNotifierItem(RequestHandler onRequest, IconChangeHandler onChange,
                                       ItemMenu menu)
    : onRequest_(std::move(onRequest)),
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
    GVariant* pixmaps = g_variant_ref_sink(ItemPixmaps(icon));
    {
        const std::lock_guard<std::mutex> lock(lock_);
        std::swap(pixmaps_, pixmaps);
        tip_ = tipUtf8;
        shown_ = true;
    }
    if (pixmaps != nullptr) g_variant_unref(pixmaps);
    RunOnItemThread(&StatusNotifierItem::PictureChanged);
}

void StatusNotifierItem::SetThemeIcon(const ThemeIcon& icon) {
    const std::lock_guard<std::mutex> lock(lock_);
    themeIcon_ = icon;
}

void StatusNotifierItem::Hide() {
    {
        const std::lock_guard<std::mutex> lock(lock_);
        shown_ = false;
    }
    RunOnItemThread(&StatusNotifierItem::Update);
}

bool StatusNotifierItem::HostPresent() const {
    return heard_.present && heard_.hostRegistered && heard_.listed;
}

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
// the requests, as a click on the notification area waits while the thread is busy.
void StatusNotifierItem::RunHandedOver() {
    std::optional<Watcher> report;
    std::vector<ItemRequest> requests;
    {
        const std::lock_guard<std::mutex> lock(lock_);
        report.swap(report_);
        requests.swap(requests_);
        handOverSource_ = 0;
    }
    if (report.has_value()) {
        heard_ = *report;
        onChange_();
    }
    for (const ItemRequest& request : requests) onRequest_(request);
}

// --- On the item's thread -----------------------------------------------------------------

void StatusNotifierItem::Serve() {
    g_main_context_push_thread_default(context_);
    Connect();
    g_main_loop_run(loop_);
    g_main_context_pop_thread_default(context_);
}

// The answer comes on this thread, whose context is its default.
void StatusNotifierItem::Connect() {
    g_bus_get(G_BUS_TYPE_SESSION, cancellable_, OnConnected, this);
}

void StatusNotifierItem::OnConnected(GObject*, GAsyncResult* result, gpointer user) {
    auto* self = static_cast<StatusNotifierItem*>(user);
    GDBusConnection* bus = g_bus_get_finish(result, nullptr);
    if (self->Going()) {
        if (bus != nullptr) g_object_unref(bus);
    } else if (bus == nullptr) {
        self->Report();  // no session bus: no watcher either
    } else {
        self->Attach(bus);
    }
}

// The item's object stays on the connection; the item is registered while it is published.
// The watcher is followed by name, and its host and item signals from whoever owns that name
// now.
// The program outlives its session bus: the shared connection must not end the process.
void StatusNotifierItem::Attach(GDBusConnection* bus) {
    bus_ = bus;
    g_dbus_connection_set_exit_on_close(bus_, FALSE);
    static const GDBusInterfaceVTable vtable = {OnMethodCall, OnGetProperty, nullptr, {}};
    objectId_ = g_dbus_connection_register_object(bus_, ItemPath, introspection_->interfaces[0],
                                                  &vtable, this, nullptr, nullptr);
    if (menu_.exportOn) {
        menu_.exportOn(bus_, [this](int position) {
            ItemRequest request;
            request.menuPosition = position;
            Request(std::move(request));
        });
    }
    for (std::size_t i = 0; i < HostSignals.size(); ++i) {
        hostSignals_[i] = g_dbus_connection_signal_subscribe(
            bus_, nullptr, WatcherName, HostSignals[i], WatcherPath, nullptr,
            G_DBUS_SIGNAL_FLAGS_NONE, OnHostSignal, this, nullptr);
        itemSignals_[i] = g_dbus_connection_signal_subscribe(
            bus_, nullptr, WatcherName, ItemSignals[i], WatcherPath, nullptr,
            G_DBUS_SIGNAL_FLAGS_NONE, OnItemSignal, this, nullptr);
    }
    watchId_ = g_bus_watch_name_on_connection(bus_, WatcherName, G_BUS_NAME_WATCHER_FLAGS_NONE,
                                              OnWatcherAppeared, OnWatcherVanished, this, nullptr);
}

// Callbacks run on the item's thread only, which ends before the item does; once the item
// has begun to go they take nothing up.
bool StatusNotifierItem::Going() const { return g_cancellable_is_cancelled(cancellable_) != FALSE; }

// The item goes: it takes its objects off the connection, drops what it follows and lets what
// it sent reach the bus before the thread ends. Answers still under way are never taken up.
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
        for (guint subscription : itemSignals_)
            g_dbus_connection_signal_unsubscribe(bus_, subscription);
        if (menu_.withdrawFrom) menu_.withdrawFrom(bus_);
        if (objectId_ != 0) g_dbus_connection_unregister_object(bus_, objectId_);
        g_dbus_connection_flush_sync(bus_, nullptr, nullptr);
    }
    if (registerAgain_ != nullptr) {
        g_source_destroy(registerAgain_);
        g_source_unref(registerAgain_);
        registerAgain_ = nullptr;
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

// Published while shown and a watcher runs. The item is registered by its object's path, so
// that watchers follow it by the connection's own name, which it keeps until the program
// ends. A well-known name of its own would be followed a second way as well: GNOME's
// AppIndicator extension then loses the item's properties when it hears of the name after
// it has read them, and shows an empty menu or drops the item (4 starts in 20, measured).
// The program takes its icon away only as it ends, so the item leaves the watcher's list with
// the connection; until then a watcher keeps it. (That extension, when it starts, also looks
// for items that are already on the bus; it finds this one by the path too, and as long as
// the item's own registration reaches it first, as it does once the watcher's name is taken,
// takes it as the same item.)
void StatusNotifierItem::Update() {
    bool shown = false;
    {
        const std::lock_guard<std::mutex> lock(lock_);
        shown = shown_;
    }
    const bool publish = shown && watcher_.present;
    if (publish == published_) return;
    published_ = publish;
    if (publish) {
        Register();
    } else if (watcher_.listed) {
        watcher_.listed = false;
        Report();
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

// Hands the watcher as it is now to the user-interface thread.
void StatusNotifierItem::Report() {
    watcher_.known = true;
    const std::lock_guard<std::mutex> lock(lock_);
    report_ = watcher_;
    HandOver();
}

// GDBus has checked the arguments against the interface. Other notifications (the middle
// button, scrolling) give no event.
void StatusNotifierItem::OnMethodCall(GDBusConnection*, const char*, const char*, const char*,
                                      const char* method, GVariant* parameters,
                                      GDBusMethodInvocation* invocation, gpointer user) {
    auto* self = static_cast<StatusNotifierItem*>(user);
    g_dbus_method_invocation_return_value(invocation, nullptr);
    ItemRequest request;
    if (g_strcmp0(method, "ProvideXdgActivationToken") == 0) {
        const char* token = nullptr;
        g_variant_get(parameters, "(&s)", &token);
        const std::lock_guard<std::mutex> lock(self->lock_);
        self->activationToken_ = token;
        return;
    }
    if (g_strcmp0(method, "Activate") == 0) {
        request.code = TrayClick;
        const std::lock_guard<std::mutex> lock(self->lock_);
        request.activationToken.swap(self->activationToken_);
    }
    if (g_strcmp0(method, "ContextMenu") == 0) {
        int x = 0, y = 0;
        g_variant_get(parameters, "(ii)", &x, &y);
        request.code = TrayRightClick;
        request.at = std::make_pair(x, y);
    }
    if (request.code != 0) self->Request(std::move(request));
}

// From either thread.
void StatusNotifierItem::Request(ItemRequest request) {
    const std::lock_guard<std::mutex> lock(lock_);
    requests_.push_back(std::move(request));
    HandOver();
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
        ThemeIcon themed;
        GVariant* pixmaps;
        const char* menuPath;
    };
    struct Row {
        std::string_view name;
        GVariant* (*value)(const Shown&);
    };
    static constexpr std::array<Row, 11> Properties = {{
        {"Category", [](const Shown&) { return g_variant_new_string("ApplicationStatus"); }},
        {"Id", [](const Shown&) { return g_variant_new_string(ProgramId); }},
        {"Title", [](const Shown& shown) { return g_variant_new_string(shown.tip.c_str()); }},
        {"Status", [](const Shown&) { return g_variant_new_string("Active"); }},
        {"WindowId", [](const Shown&) { return g_variant_new_int32(0); }},
        {"IconName",
         [](const Shown& shown) { return g_variant_new_string(shown.themed.name.c_str()); }},
        {"IconThemePath",
         [](const Shown& shown) { return g_variant_new_string(shown.themed.themePath.c_str()); }},
        {"IconPixmap",
         [](const Shown& shown) {
             return shown.pixmaps != nullptr ? g_variant_ref(shown.pixmaps) : ItemPixmaps(nullptr);
         }},
        {"ToolTip",
         [](const Shown& shown) {
             return g_variant_new("(s@a(iiay)ss)", "", ItemPixmaps(nullptr), shown.tip.c_str(), "");
         }},
        {"ItemIsMenu", [](const Shown&) { return g_variant_new_boolean(FALSE); }},
        {"Menu", [](const Shown& shown) { return g_variant_new_object_path(shown.menuPath); }},
    }};
    Shown shown{};
    {
        const std::lock_guard<std::mutex> lock(lock_);
        shown = {tip_, themeIcon_, pixmaps_ != nullptr ? g_variant_ref(pixmaps_) : nullptr,
                 menu_.path.c_str()};
    }
    GVariant* value = nullptr;
    for (const Row& row : Properties) {
        if (row.name == name) value = row.value(shown);
    }
    if (shown.pixmaps != nullptr) g_variant_unref(shown.pixmaps);
    return value;
}

}  // namespace musicbox::gtk
