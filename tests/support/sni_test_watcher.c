/* A StatusNotifierWatcher for tests, on the session bus it is given: owns
   org.kde.StatusNotifierWatcher, takes registrations, says whether a host is present, and
   prints one line per event on stdout: "ready", "registered SERVICE", "unregistered
   SERVICE", "host yes|no", "host-asked" (an item read whether one is there). A host is
   present from the start unless the first argument is --no-host; a line "host" or
   "no-host" on stdin registers or unregisters one, with the watcher's signal. After a line
   "hold" the watcher answers no read of whether a host is there until a line "answer",
   as a busy watcher would ("holding", "answered"). */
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
        g_ptr_array_add(items, g_strdup(name));
        g_bus_watch_name_on_connection(bus, name, G_BUS_NAME_WATCHER_FLAGS_NONE, NULL,
                                       item_vanished, NULL, NULL);
        g_dbus_connection_emit_signal(
            bus, NULL, "/StatusNotifierWatcher", "org.kde.StatusNotifierWatcher",
            "StatusNotifierItemRegistered", g_variant_new("(s)", name), NULL);
        say("registered", name);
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
    host_registered = !(argc > 1 && g_strcmp0(argv[1], "--no-host") == 0);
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
