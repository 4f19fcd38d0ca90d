// The item and its watcher: registering, and following what the watcher says of its host
// and of the item.
#include "platform/gtk/tray/item_bus_names.h"
#include "platform/gtk/tray/status_notifier_item.h"
#include "platform/gtk/tray/tray_rules.h"

namespace musicbox::gtk {

// Once the watcher has answered, the item reads whether it is listed: a watcher may take a
// registration without ever listing the item, or say so by no signal.
void StatusNotifierItem::Register() {
    registeredAt_ = g_get_monotonic_time();
    ++answersAwaited_;  // until the list has been read
    Call(
        WatcherName, WatcherPath, WatcherName, "RegisterStatusNotifierItem",
        g_variant_new("(s)", ItemPath), +[](GObject* bus, GAsyncResult* result, gpointer user) {
            auto* self = static_cast<StatusNotifierItem*>(user);
            GVariant* reply =
                g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, nullptr);
            if (reply != nullptr) g_variant_unref(reply);
            if (!self->Going()) self->ReadListed();
        });
}

// The watcher dropped the published item: it is registered again, a second after it last was
// at the earliest.
void StatusNotifierItem::RegisterAgain() {
    if (!published_ || registerAgain_ != nullptr) return;
    const gint64 wait = registeredAt_ + RegisterSpacingMicroseconds - g_get_monotonic_time();
    if (wait <= 0) return Register();
    registerAgain_ = g_timeout_source_new(static_cast<guint>(wait / 1000 + 1));
    g_source_set_callback(
        registerAgain_,
        +[](gpointer user) -> gboolean {
            auto* self = static_cast<StatusNotifierItem*>(user);
            g_source_unref(self->registerAgain_);
            self->registerAgain_ = nullptr;
            if (self->published_ && !self->watcher_.listed) self->Register();
            return G_SOURCE_REMOVE;
        },
        this, nullptr);
    g_source_attach(registerAgain_, context_);
}

// Asked of the watcher itself; a watcher that cannot say counts as having no host.
void StatusNotifierItem::ReadHostRegistered() {
    ++answersAwaited_;
    Call(WatcherName, WatcherPath, "org.freedesktop.DBus.Properties", "Get",
         g_variant_new("(ss)", WatcherName, "IsStatusNotifierHostRegistered"), OnHostRead);
}

void StatusNotifierItem::OnHostRead(GObject* bus, GAsyncResult* result, gpointer user) {
    auto* self = static_cast<StatusNotifierItem*>(user);
    GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, nullptr);
    if (!self->Going()) --self->answersAwaited_;
    if (!self->Going() && self->watcher_.present) {
        GVariant* value = nullptr;
        if (reply != nullptr) g_variant_get(reply, "(v)", &value);
        self->watcher_.hostRegistered = value != nullptr &&
                                        g_variant_is_of_type(value, G_VARIANT_TYPE_BOOLEAN) &&
                                        g_variant_get_boolean(value) != FALSE;
        if (value != nullptr) g_variant_unref(value);
        self->ReportSettled();
    }
    if (reply != nullptr) g_variant_unref(reply);
}

void StatusNotifierItem::ReadListed() {
    Call(WatcherName, WatcherPath, "org.freedesktop.DBus.Properties", "Get",
         g_variant_new("(ss)", WatcherName, "RegisteredStatusNotifierItems"), OnListRead);
}

// A watcher that cannot say counts as not listing the item.
void StatusNotifierItem::OnListRead(GObject* bus, GAsyncResult* result, gpointer user) {
    auto* self = static_cast<StatusNotifierItem*>(user);
    GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, nullptr);
    if (!self->Going()) --self->answersAwaited_;
    if (!self->Going() && self->published_) {
        GVariant* value = nullptr;
        if (reply != nullptr) g_variant_get(reply, "(v)", &value);
        bool listed = false;
        if (value != nullptr && g_variant_is_of_type(value, G_VARIANT_TYPE_STRING_ARRAY)) {
            GVariantIter entries;
            const char* entry = nullptr;
            g_variant_iter_init(&entries, value);
            while (g_variant_iter_next(&entries, "&s", &entry)) {
                if (self->IsThisItem(entry)) listed = true;
            }
        }
        if (value != nullptr) g_variant_unref(value);
        self->watcher_.listed = listed;
    }
    if (!self->Going()) self->ReportSettled();
    if (reply != nullptr) g_variant_unref(reply);
}

// The watcher took the item in, or dropped it; other items' comings and goings say nothing.
void StatusNotifierItem::OnItemSignal(GDBusConnection*, const char*, const char*, const char*,
                                      const char* signal, GVariant* parameters, gpointer user) {
    auto* self = static_cast<StatusNotifierItem*>(user);
    const char* entry = nullptr;
    if (!self->watcher_.present || !self->published_ ||
        !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(s)")))
        return;
    g_variant_get(parameters, "(&s)", &entry);
    if (!self->IsThisItem(entry)) return;
    self->watcher_.listed = g_strcmp0(signal, ItemSignals[0]) == 0;
    self->ReportSettled();
    if (!self->watcher_.listed) self->RegisterAgain();
}

bool StatusNotifierItem::IsThisItem(const char* entry) const {
    const char* unique = g_dbus_connection_get_unique_name(bus_);
    return ListsItem(entry, unique != nullptr ? unique : "");
}

// A watcher that appears (again) learns of the item anew; the user-interface thread hears of
// it once the watcher has said whether a host is there. One that goes takes the item with it.
void StatusNotifierItem::OnWatcherAppeared(GDBusConnection*, const char*, const char*,
                                           gpointer user) {
    auto* self = static_cast<StatusNotifierItem*>(user);
    self->watcher_.present = true;
    self->watcher_.hostRegistered = false;
    self->watcher_.listed = false;
    self->Update();
    self->ReadHostRegistered();
}

void StatusNotifierItem::OnWatcherVanished(GDBusConnection*, const char*, gpointer user) {
    auto* self = static_cast<StatusNotifierItem*>(user);
    self->watcher_.present = false;
    self->watcher_.hostRegistered = false;
    self->watcher_.listed = false;
    self->Update();
    self->Report();
}

// The user-interface thread hears of the watcher once it has answered what the item asked:
// a report between the answers (a host but the list not yet read) would count a panel that
// is about to show the item as none, and take a window out of the tray for nothing.
void StatusNotifierItem::ReportSettled() {
    if (answersAwaited_ == 0) Report();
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

}  // namespace musicbox::gtk
