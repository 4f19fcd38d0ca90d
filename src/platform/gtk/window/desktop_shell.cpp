// The desktop's shell as the window uses it: the notification-area icon (the tray room's
// TrayIcon, with its menu), and opening URLs.
#include "frame/host_input.h"
#include "platform/gtk/gbk.h"
#include "platform/gtk/window/gtk_backend.h"

namespace musicbox::gtk {

// --- The tray icon and its menu ----------------------------------------------------------

// Made when the program first puts the icon up, after the window and its panes have been
// made and have started loading: its talk with the session bus no longer comes first.
TrayIcon& GtkBackend::Tray() {
    if (trayIcon_ == nullptr) {
        trayIcon_ = std::make_unique<TrayIcon>(TrayIcon::Reports{
            [this](int code, const std::string& token) {
                UseActivationToken(token);
                input_->InputTrayAction(code);
            },
            // Reported from inside Set and Remove too: posted.
            [this] { Post([this] { input_->InputTrayHostChanged(); }); },
            [this](ControlId item) { input_->InputMenuChosen(item); }});
    }
    return *trayIcon_;
}

bool GtkBackend::SetTrayIcon(const Bytes& iconFile, const Text& tip) {
    GdkPixbuf* icon = PixbufFromBytes(iconFile);
    const bool made = Tray().Set(icon, ToUtf8(tip));
    if (icon != nullptr) g_object_unref(icon);
    return made;
}

void GtkBackend::RemoveTrayIcon() {
    if (trayIcon_ != nullptr) trayIcon_->Remove();
}

bool GtkBackend::TrayHostPresent() { return trayIcon_ != nullptr && trayIcon_->HostPresent(); }

void GtkBackend::PopupTrayMenu() { Tray().PopupMenu(window_, placesWindow_); }

// --- Opening URLs ------------------------------------------------------------------------

bool GtkBackend::OpenUri(const std::string& url) {
    return g_app_info_launch_default_for_uri(url.c_str(), nullptr, nullptr) != FALSE;
}

// The default application for HTML documents, given the URL as its one argument.
bool GtkBackend::OpenWithHtmlHandler(const std::string& url) {
    GAppInfo* application = g_app_info_get_default_for_type("text/html", FALSE);
    if (application == nullptr) return false;
    GList uris{const_cast<char*>(url.c_str()), nullptr, nullptr};
    const gboolean launched = g_app_info_launch_uris(application, &uris, nullptr, nullptr);
    g_object_unref(application);
    return launched != FALSE;
}

}  // namespace musicbox::gtk
