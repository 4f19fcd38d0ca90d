// To understand the desktop backend, start with CreateWindow (window.cpp) and
// CreateControl (drawn_controls.cpp): the host calls them, in that order, from LoadWindow.
#include "platform/gtk/window/gtk_backend.h"

#include <glib-unix.h>

#include <csignal>

#include "frame/host_input.h"
#include "platform/gtk/window/desktop_geometry.h"
#include "platform/http/http_client.h"

namespace musicbox::gtk {

GtkBackend::GtkBackend() {
    for (int i = 0; i < ControlCount; ++i)
        callbackData_[static_cast<std::size_t>(i)] = {this, static_cast<ControlId>(i)};
    // The system's requests to end (a log-out, kill, Ctrl+C in a terminal, the terminal
    // closing) end the program as a close request does: the icon goes, the exit routine
    // runs, the exit code is 0. They are taken up by the message loop.
    constexpr std::array<int, 3> EndSignals = {SIGTERM, SIGINT, SIGHUP};
    for (std::size_t i = 0; i < EndSignals.size(); ++i) {
        signalSources_[i] = g_unix_signal_add(
            EndSignals[i],
            +[](gpointer user) -> gboolean {
                static_cast<GtkBackend*>(user)->input_->InputCloseRequest();
                return G_SOURCE_CONTINUE;
            },
            this);
    }
}

// The host has gone before its backend: nothing may be reported up any more (the tray icon
// goes silently, its handlers disconnected before it is taken down).
GtkBackend::~GtkBackend() {
    for (guint source : signalSources_) {
        if (source != 0) g_source_remove(source);
    }
    trayIcon_.reset();
    if (paneWaitSource_ != 0) g_source_remove(paneWaitSource_);
    panes_.Finish();
    DestroyWindow();
    session_.reset();
    if (reportsSource_ != 0) g_source_remove(reportsSource_);
}

Rect GtkBackend::PrimaryScreen() { return PrimaryScreenRect(); }

Rect GtkBackend::WorkArea() { return PrimaryWorkArea(); }

// The fetch blocks the thread: what has been asked of the X server so far (the window,
// its title) is sent first rather than waiting for the loop.
Bytes GtkBackend::HttpReadFile(const std::string& url) {
    if (GdkDisplay* display = gdk_display_get_default()) gdk_display_flush(display);
    return musicbox::HttpReadFile(url);
}

}  // namespace musicbox::gtk
