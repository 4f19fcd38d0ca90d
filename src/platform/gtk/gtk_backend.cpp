// To understand the desktop backend, start with CreateWindow (gtk_window.cpp) and
// CreateControl (gtk_controls.cpp): the host calls them, in that order, from LoadWindow.
#include "platform/gtk/gtk_backend.h"

#include "frame/host_input.h"
#include "platform/gtk/x11_desktop.h"
#include "platform/http/http_client.h"

namespace musicbox::gtk {

GtkBackend::GtkBackend()
    : trayIcon_(std::make_unique<TrayIcon>([this](int code) { input_->InputTrayAction(code); })) {
    for (int i = 0; i < ControlCount; ++i)
        callbackData_[static_cast<std::size_t>(i)] = {this, static_cast<ControlId>(i)};
    GtkCssProvider* css = gtk_css_provider_new();
    gtk_css_provider_load_from_data(css, "window, layout { background-color: #000000; }", -1,
                                    nullptr);
    gtk_style_context_add_provider_for_screen(gdk_screen_get_default(), GTK_STYLE_PROVIDER(css),
                                              GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    g_object_unref(css);
}

GtkBackend::~GtkBackend() {
    trayIcon_.reset();
    FinishRetiring();
    DestroyWindow();
    ReleaseWebContext();
    if (destructionSource_ != 0) g_source_remove(destructionSource_);
}

ScreenSize GtkBackend::PrimaryScreen() { return PrimaryScreenSize(); }

Rect GtkBackend::WorkArea() { return PrimaryWorkArea(); }

// The fetch blocks the thread: what has been asked of the X server so far (the window,
// its title) is sent first rather than waiting for the loop.
Bytes GtkBackend::HttpReadFile(const std::string& url) {
    if (GdkDisplay* display = gdk_display_get_default()) gdk_display_flush(display);
    return musicbox::HttpReadFile(url);
}

}  // namespace musicbox::gtk
