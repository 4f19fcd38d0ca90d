/* A StatusNotifierWatcher for tests, on the session bus it is given: owns
   org.kde.StatusNotifierWatcher, takes registrations, says whether a host is present, and
   prints one line per event on stdout: "ready", "registered SERVICE", "unregistered
   SERVICE", "host yes|no", "host-asked" (an item read whether one is there). A host is
   present from the start unless the first argument is --no-host; a line "host" or
   "no-host" on stdin registers or unregisters one, with the watcher's signal. After a line
   "hold" the watcher answers no read of whether a host is there until a line "answer",
   as a busy watcher would ("holding", "answered").

   Options for watchers and panels that misbehave:
     --drop-after MS    drops each item once, MS milliseconds after it first registered,
                        with the watcher's signal ("dropped SERVICE"), as a watcher that
                        loses track of its items
     --unlisted         takes registrations but lists no item and says nothing of them, as
                        a watcher that refuses the item; reads of the list: "items-asked"
   A line "flood S" makes the panel ask the item last registered for its menu's layout a
   thousand times a second for S seconds, without waiting for the answers ("flooding
   MENUPATH"); once every answer is in, it says "flooded SENT ANSWERED". */
#include <gio/gio.h>
#include <stdio.h>

static const char *watcher_xml =
    "<node><interface name='org.kde.StatusNotifierWatcher'>"
    "<method name='RegisterStatusNotifierItem'><arg name='service' type='s' "
    "direction='in'/></method>"
    "<method name='RegisterStatusNotifierHost'><arg name='service' type='s' "
    "direction='in'/></method>"
    "<property name='RegisteredStatusNotifierItems' type='as' access='read'/>"
    "<property name='IsStatusNotifierHostRegistered' type='b' access='read'/>"
    "<property name='ProtocolVersion' type='i' access='read'/>"
    "<signal name='StatusNotifierItemRegistered'><arg type='s'/></signal>"
    "<signal name='StatusNotifierItemUnregistered'><arg type='s'/></signal>"
    "<signal name='StatusNotifierHostRegistered'/>"
    "<signal name='StatusNotifierHostUnregistered'/>"
    "</interface></node>";

static GPtrArray *items;
static gboolean host_registered = TRUE;
static GDBusConnection *watcher_bus;
static gboolean holding;
static GPtrArray *held; /* the reads of IsStatusNotifierHostRegistered not answered yet */
static guint drop_after_ms;
static gboolean unlisted;
static guint flood_seconds;
static char *last_registered;
static GHashTable *ever_registered; /* names registered at least once */

/* The flood of GetLayout calls from the panel. */
static struct {
    char *service, *menu;
    gint64 until;
    guint sent, answered, outstanding;
} flood;

static void say(const char *what, const char *service) {
    printf("%s%s%s\n", what, service ? " " : "", service ? service : "");
    fflush(stdout);
}

static void item_vanished(GDBusConnection *bus, const char *name, gpointer data) {
    (void)bus, (void)data;
    for (guint i = 0; i < items->len; ++i) {
        if (g_strcmp0(g_ptr_array_index(items, i), name) == 0) {
            say("unregistered", name);
            g_ptr_array_remove_index(items, i);
            return;
        }
    }
}

static void remove_item(const char *name) {
    for (guint i = 0; i < items->len; ++i) {
        if (g_strcmp0(g_ptr_array_index(items, i), name) == 0) {
            g_ptr_array_remove_index(items, i);
            return;
        }
    }
}

static gboolean drop_item(gpointer data) {
    char *name = data;
    remove_item(name);
    g_dbus_connection_emit_signal(watcher_bus, NULL, "/StatusNotifierWatcher",
                                  "org.kde.StatusNotifierWatcher", "StatusNotifierItemUnregistered",
                                  g_variant_new("(s)", name), NULL);
    g_dbus_connection_flush_sync(watcher_bus, NULL, NULL);
    say("dropped", name);
    g_free(name);
    return G_SOURCE_REMOVE;
}

static void flood_finished(void) {
    if (flood.outstanding > 0 || g_get_monotonic_time() < flood.until) return;
    printf("flooded %u %u\n", flood.sent, flood.answered);
    fflush(stdout);
}

static void layout_answered(GObject *bus, GAsyncResult *result, gpointer data) {
    (void)data;
    GVariant *reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, NULL);
    if (reply != NULL) {
        ++flood.answered;
        g_variant_unref(reply);
    }
    --flood.outstanding;
    flood_finished();
}

/* Ten calls every ten milliseconds, without waiting for answers. */
static gboolean flood_tick(gpointer data) {
    (void)data;
    if (g_get_monotonic_time() >= flood.until) {
        flood_finished();
        return G_SOURCE_REMOVE;
    }
    for (int i = 0; i < 10; ++i) {
        ++flood.sent, ++flood.outstanding;
        g_dbus_connection_call(watcher_bus, flood.service, flood.menu, "com.canonical.dbusmenu",
                               "GetLayout", g_variant_new("(ii@as)", 0, -1, g_variant_new_strv(NULL, 0)),
                               NULL, G_DBUS_CALL_FLAGS_NONE, 10000, NULL, layout_answered, NULL);
    }
    return G_SOURCE_CONTINUE;
}

static void menu_path_read(GObject *bus, GAsyncResult *result, gpointer data) {
    (void)data;
    GVariant *reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, NULL);
    if (reply == NULL) {
        say("flood-failed", NULL);
        return;
    }
    GVariant *path = NULL;
    g_variant_get(reply, "(v)", &path);
    flood.menu = g_variant_dup_string(path, NULL);
    g_variant_unref(path);
    g_variant_unref(reply);
    flood.until = g_get_monotonic_time() + (gint64)flood_seconds * G_USEC_PER_SEC;
    say("flooding", flood.menu);
    g_timeout_add(10, flood_tick, NULL);
}

static void start_flood(const char *service) {
    flood.service = g_strdup(service);
    g_dbus_connection_call(watcher_bus, service, "/StatusNotifierItem",
                           "org.freedesktop.DBus.Properties", "Get",
                           g_variant_new("(ss)", "org.kde.StatusNotifierItem", "Menu"), NULL,
                           G_DBUS_CALL_FLAGS_NONE, -1, NULL, menu_path_read, NULL);
}

static GVariant *property(const char *name) {
    if (g_strcmp0(name, "IsStatusNotifierHostRegistered") == 0)
        return g_variant_new_boolean(host_registered);
    if (g_strcmp0(name, "ProtocolVersion") == 0) return g_variant_new_int32(0);
    GVariantBuilder list;
    g_variant_builder_init(&list, G_VARIANT_TYPE("as"));
    for (guint i = 0; i < items->len; ++i)
        g_variant_builder_add(&list, "s", g_ptr_array_index(items, i));
    return g_variant_builder_end(&list);
}

static void answer_host_read(GDBusMethodInvocation *invocation) {
    g_dbus_method_invocation_return_value(
        invocation, g_variant_new("(v)", property("IsStatusNotifierHostRegistered")));
}

/* The properties are read through method_call (the vtable has no get_property), so that a
   read can wait for its answer. */
static void read_property(GVariant *args, GDBusMethodInvocation *invocation) {
    const char *name = NULL;
    g_variant_get(args, "(&s&s)", NULL, &name);
    if (g_strcmp0(name, "RegisteredStatusNotifierItems") == 0 && unlisted) say("items-asked", NULL);
    if (g_strcmp0(name, "IsStatusNotifierHostRegistered") == 0) {
        say("host-asked", NULL);
        if (holding) {
            g_ptr_array_add(held, invocation);
            return;
        }
    }
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(v)", property(name)));
}

static void method_call(GDBusConnection *bus, const char *sender, const char *path,
                        const char *iface, const char *method, GVariant *args,
                        GDBusMethodInvocation *invocation, gpointer data) {
    (void)path, (void)data;
    if (g_strcmp0(iface, "org.freedesktop.DBus.Properties") == 0) {
        if (g_strcmp0(method, "Get") == 0) {
            read_property(args, invocation);
            return;
        }
        g_dbus_method_invocation_return_dbus_error(
            invocation, "org.freedesktop.DBus.Error.NotSupported", method);
        return;
    }
    const char *service = NULL;
    g_variant_get(args, "(&s)", &service);
    if (g_strcmp0(method, "RegisterStatusNotifierItem") == 0) {
        /* A service may be a bus name or an object path on the sender's connection. */
        const char *name = service[0] == '/' ? sender : service;
        if (!unlisted) {
            remove_item(name);
            g_ptr_array_add(items, g_strdup(name));
            g_bus_watch_name_on_connection(bus, name, G_BUS_NAME_WATCHER_FLAGS_NONE, NULL,
                                           item_vanished, NULL, NULL);
            g_dbus_connection_emit_signal(
                bus, NULL, "/StatusNotifierWatcher", "org.kde.StatusNotifierWatcher",
                "StatusNotifierItemRegistered", g_variant_new("(s)", name), NULL);
        }
        say("registered", name);
        if (drop_after_ms > 0 && g_hash_table_add(ever_registered, g_strdup(name)))
            g_timeout_add(drop_after_ms, drop_item, g_strdup(name));
        g_free(last_registered);
        last_registered = g_strdup(name);
    }
    g_dbus_method_invocation_return_value(invocation, NULL);
}

static void acquired(GDBusConnection *bus, const char *name, gpointer data) {
    (void)bus, (void)name, (void)data;
    say("ready", NULL);
}

static void lost(GDBusConnection *bus, const char *name, gpointer data) {
    (void)bus, (void)name, (void)data;
    say("lost", NULL);
    g_main_loop_quit(data);
}

static gboolean stdin_line(GIOChannel *channel, GIOCondition condition, gpointer data) {
    (void)condition, (void)data;
    char *line = NULL;
    if (g_io_channel_read_line(channel, &line, NULL, NULL, NULL) != G_IO_STATUS_NORMAL)
        return G_SOURCE_REMOVE;
    g_strstrip(line);
    const gboolean host = g_strcmp0(line, "host") == 0;
    if (host || g_strcmp0(line, "no-host") == 0) {
        host_registered = host;
        g_dbus_connection_emit_signal(
            watcher_bus, NULL, "/StatusNotifierWatcher", "org.kde.StatusNotifierWatcher",
            host ? "StatusNotifierHostRegistered" : "StatusNotifierHostUnregistered", NULL, NULL);
        g_dbus_connection_flush_sync(watcher_bus, NULL, NULL);
        say(host ? "host yes" : "host no", NULL);
    } else if (g_str_has_prefix(line, "flood ") && last_registered != NULL) {
        flood_seconds = (guint)g_ascii_strtoull(line + 6, NULL, 10);
        start_flood(last_registered);
    } else if (g_strcmp0(line, "hold") == 0) {
        holding = TRUE;
        say("holding", NULL);
    } else if (g_strcmp0(line, "answer") == 0) {
        holding = FALSE;
        for (guint i = 0; i < held->len; ++i) answer_host_read(g_ptr_array_index(held, i));
        g_ptr_array_set_size(held, 0);
        say("answered", NULL);
    }
    g_free(line);
    return G_SOURCE_CONTINUE;
}

int main(int argc, char **argv) {
    items = g_ptr_array_new_with_free_func(g_free);
    held = g_ptr_array_new();
    ever_registered = g_hash_table_new_full(g_str_hash, g_str_equal, g_free, NULL);
    for (int i = 1; i < argc; ++i) {
        if (g_strcmp0(argv[i], "--no-host") == 0) host_registered = FALSE;
        if (g_strcmp0(argv[i], "--unlisted") == 0) unlisted = TRUE;
        if (g_strcmp0(argv[i], "--drop-after") == 0 && i + 1 < argc)
            drop_after_ms = (guint)g_ascii_strtoull(argv[++i], NULL, 10);
    }
    GDBusConnection *bus = g_bus_get_sync(G_BUS_TYPE_SESSION, NULL, NULL);
    if (bus == NULL) return 1;
    watcher_bus = bus;
    GIOChannel *input = g_io_channel_unix_new(0);
    g_io_add_watch(input, G_IO_IN | G_IO_HUP, stdin_line, NULL);
    GDBusNodeInfo *info = g_dbus_node_info_new_for_xml(watcher_xml, NULL);
    static const GDBusInterfaceVTable vtable = {method_call, NULL, NULL, {0}};
    g_dbus_connection_register_object(bus, "/StatusNotifierWatcher", info->interfaces[0], &vtable,
                                      NULL, NULL, NULL);
    GMainLoop *loop = g_main_loop_new(NULL, FALSE);
    g_bus_own_name_on_connection(bus, "org.kde.StatusNotifierWatcher", G_BUS_NAME_OWNER_FLAGS_NONE,
                                 acquired, lost, loop, NULL);
    g_main_loop_run(loop);
    return 0;
}
