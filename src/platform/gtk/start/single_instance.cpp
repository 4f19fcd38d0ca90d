#include "platform/gtk/start/single_instance.h"

#include <gdk/gdk.h>
#include <gdk/gdkx.h>

#include <algorithm>
#include <array>
#include <cassert>
#include <chrono>
#include <utility>

#include "frame/texts.h"
#include "platform/http/http_client.h"

namespace musicbox::gtk {
namespace {

// The launcher's tokens, as the environment gives them to a new start and as GTK names
// them in the platform data of "activate": a Wayland compositor's activation token, and an
// X11 startup-notification id (which may end in "_TIME" and the time of the user's launch).
struct Token {
    const char* variable;
    const char* key;
};
constexpr Token ActivationToken = {"XDG_ACTIVATION_TOKEN", "activation-token"};
constexpr Token DesktopStartupId = {"DESKTOP_STARTUP_ID", "desktop-startup-id"};

// The program's GApplication. It sends the launcher's tokens along with a new start's
// activation (GLib leaves that to GtkApplication, which the program does not use), and
// keeps the running copy's for as long as its "activate" is emitted.
struct MusicBoxApplication {
    GApplication parent;
    gchar* startupId;  // while "activate" is emitted
};

struct MusicBoxApplicationClass {
    GApplicationClass parent;
};

G_DEFINE_TYPE(MusicBoxApplication, musicbox_application, G_TYPE_APPLICATION)

MusicBoxApplication* AsMusicBox(GApplication* application) {
    return G_TYPE_CHECK_INSTANCE_CAST(application, musicbox_application_get_type(),
                                      MusicBoxApplication);
}

// In the new start.
void AddPlatformData(GApplication* application, GVariantBuilder* builder) {
    G_APPLICATION_CLASS(musicbox_application_parent_class)->add_platform_data(application, builder);
    for (const Token& token : {ActivationToken, DesktopStartupId}) {
        const char* value = g_getenv(token.variable);
        if (value != nullptr && *value != '\0' && g_utf8_validate(value, -1, nullptr))
            g_variant_builder_add(builder, "{sv}", token.key, g_variant_new_string(value));
    }
}

// In the running copy: the token its display answers to first, the other when only that
// one came. The program's windows are X11 windows (XWayland under Wayland).
void BeforeEmit(GApplication* application, GVariant* platformData) {
    G_APPLICATION_CLASS(musicbox_application_parent_class)->before_emit(application, platformData);
    const bool x11 = GDK_IS_X11_DISPLAY(gdk_display_get_default());
    MusicBoxApplication* self = AsMusicBox(application);
    for (const Token& token : x11 ? std::array{DesktopStartupId, ActivationToken}
                                  : std::array{ActivationToken, DesktopStartupId}) {
        if (self->startupId == nullptr)
            g_variant_lookup(platformData, token.key, "s", &self->startupId);
    }
}

void AfterEmit(GApplication* application, GVariant* platformData) {
    MusicBoxApplication* self = AsMusicBox(application);
    g_clear_pointer(&self->startupId, g_free);
    G_APPLICATION_CLASS(musicbox_application_parent_class)->after_emit(application, platformData);
}

// WindowRequests answers "activate" through the signal; without the class's own handler GLib
// would complain about an application that answers none.
void Activate(GApplication*) {}

void musicbox_application_init(MusicBoxApplication* self) { self->startupId = nullptr; }

void musicbox_application_class_init(MusicBoxApplicationClass* type) {
    GApplicationClass* application = G_APPLICATION_CLASS(type);
    application->add_platform_data = AddPlatformData;
    application->before_emit = BeforeEmit;
    application->after_emit = AfterEmit;
    application->activate = Activate;
}

// The running copy answers from its message loop, and until its loop first runs, its
// start-up fetch can hold it for longer than the bus waits for an answer (25 seconds): for
// as long as the fetch may last, this start asks again, after a pause, rather than run beside
// it. When the running copy has gone meanwhile, its name is free and this start takes it.
bool Register(GApplication* application) {
    const gint64 giveUp =
        g_get_monotonic_time() +
        std::chrono::duration_cast<std::chrono::microseconds>(HttpTimeouts{}.total).count();
    for (int unanswered = 1;; ++unanswered) {
        GError* error = nullptr;
        if (g_application_register(application, nullptr, &error)) return true;
        const bool again = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_TIMED_OUT) ||
                           g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_NO_REPLY) ||
                           g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_SERVICE_UNKNOWN);
        g_error_free(error);
        if (!again || g_get_monotonic_time() >= giveUp) return false;
        g_usleep(static_cast<gulong>(RegistrationPause(unanswered).count()) * 1000);
    }
}

}  // namespace

std::chrono::milliseconds RegistrationPause(int unanswered) {
    constexpr std::chrono::milliseconds First{100}, Longest{2000};
    std::chrono::milliseconds pause = First;
    for (int n = 1; n < unanswered && pause < Longest; ++n) pause *= 2;
    return std::min(pause, Longest);
}

SingleInstance::SingleInstance() {
    assert(g_application_id_is_valid(ApplicationId) && "a valid application id");
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (bus == nullptr) return;  // no session bus: this copy runs alone
    // The program outlives its session bus (the tray icon moves to an XEmbed tray); the
    // shared connection would otherwise end the process when the bus goes.
    g_dbus_connection_set_exit_on_close(bus, FALSE);
    application_ = G_APPLICATION(g_object_new(musicbox_application_get_type(), "application-id",
                                              ApplicationId, "flags",
                                              G_APPLICATION_DEFAULT_FLAGS, nullptr));
    // A bus that does not answer, or a running copy that never does: alone.
    if (!Register(application_)) {
        g_clear_object(&application_);
    } else if (g_application_get_is_remote(application_)) {
        g_application_activate(application_);
        // The request is on its way to the bus before this process ends.
        g_dbus_connection_flush_sync(bus, nullptr, nullptr);
        handedOver_ = true;
    }
    g_object_unref(bus);
}

SingleInstance::~SingleInstance() {
    if (application_ != nullptr) g_object_unref(application_);
}

WindowRequests::WindowRequests(Asked asked) : asked_(std::move(asked)) {
    if (GApplication* application = g_application_get_default()) {
        application_ = G_APPLICATION(g_object_ref(application));
        g_signal_connect(application_, "activate", G_CALLBACK(OnActivate), this);
    }
}

WindowRequests::~WindowRequests() {
    if (application_ == nullptr) return;
    g_signal_handlers_disconnect_by_data(application_, this);
    g_object_unref(application_);
}

void WindowRequests::OnActivate(GApplication* application, gpointer self) {
    const gchar* startupId = G_TYPE_CHECK_INSTANCE_TYPE(application, musicbox_application_get_type())
                                 ? AsMusicBox(application)->startupId
                                 : nullptr;
    static_cast<WindowRequests*>(self)->asked_(startupId != nullptr ? startupId : "");
}

}  // namespace musicbox::gtk
