// The desktop's shell: the notification-area icon and its menu, and opening URLs.
#include "frame/host_input.h"
#include "platform/gtk/gbk.h"
#include "platform/gtk/gtk_backend.h"

namespace musicbox::gtk {

// --- The tray icon and its menu ----------------------------------------------------------

// Made when the program first puts the icon up, after the window and its panes have been
// made and have started loading: its talk with the session bus no longer comes first.
TrayIcon& GtkBackend::Tray() {
    if (trayIcon_ == nullptr) {
        // The icon reports a change of host from inside Set and Remove too: posted.
        trayIcon_ =
            std::make_unique<TrayIcon>([this](int code) { input_->InputTrayAction(code); },
                                       [this] { Post([this] { input_->InputTrayHostChanged(); }); },
                                       [this](ControlId item) { input_->InputMenuChosen(item); });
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

void GtkBackend::BuildTrayMenu() {
    trayMenu_ = gtk_menu_new();
    for (std::size_t i = 0; i < trayMenuEntries_.size(); ++i) {
        const MenuItem& item = TrayMenuItems()[i];
        GtkWidget* entry = gtk_menu_item_new_with_label(ToUtf8(item.text).c_str());
        trayMenuEntries_[i] = entry;
        g_signal_connect(entry, "activate", G_CALLBACK(+[](GtkMenuItem*, gpointer user) {
                             auto* d = static_cast<CallbackData*>(user);
                             d->backend->input_->InputMenuChosen(d->id);
                         }),
                         CallbackFor(item.id));
        gtk_menu_shell_append(GTK_MENU_SHELL(trayMenu_), entry);
    }
    gtk_widget_show_all(trayMenu_);
    // Owned by the main window, shown or hidden.
    gtk_menu_attach_to_widget(GTK_MENU(trayMenu_), window_, nullptr);
}

void GtkBackend::DestroyTrayMenu() {
    if (trayMenu_ == nullptr) return;
    for (std::size_t i = 0; i < trayMenuEntries_.size(); ++i) {
        g_signal_handlers_disconnect_by_data(trayMenuEntries_[i],
                                             CallbackFor(TrayMenuItems()[i].id));
        trayMenuEntries_[i] = nullptr;
    }
    gtk_widget_destroy(trayMenu_);
    trayMenu_ = nullptr;
}

void GtkBackend::PopupTrayMenu() {
    if (trayMenu_ == nullptr) BuildTrayMenu();
    GdkDisplay* display = gdk_display_get_default();
    GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(display));
    if (!placesWindow_) return PopupTrayMenuOnWindow(pointer);
    GdkScreen* screen = nullptr;
    int x = 0, y = 0;
    gdk_device_get_position(pointer, &screen, &x, &y);
    if (trayIcon_ != nullptr) trayIcon_->PlaceMenu(x, y);  // where a panel asked, if one did
    const GdkRectangle at{x + 3, y + 3, 1, 1};
    gtk_menu_popup_at_rect(GTK_MENU(trayMenu_), gdk_screen_get_root_window(screen), &at,
                           GDK_GRAVITY_NORTH_WEST, GDK_GRAVITY_NORTH_WEST, nullptr);
}

// A Wayland client knows neither the pointer's place on the screen nor a panel's, and a
// menu needs a surface of its own to hang from: the window's, at the pointer, when the
// window is on the screen. A panel that asks while the window is in the tray gets no menu
// from the program (the panels of Wayland desktops draw the published menu themselves).
void GtkBackend::PopupTrayMenuOnWindow(GdkDevice* pointer) {
    GdkWindow* parent = window_ != nullptr && gtk_widget_get_mapped(window_)
                            ? gtk_widget_get_window(window_)
                            : nullptr;
    if (parent == nullptr) return;
    int x = 0, y = 0;
    gdk_window_get_device_position(parent, pointer, &x, &y, nullptr);
    const GdkRectangle at{x + 3, y + 3, 1, 1};
    gtk_menu_popup_at_rect(GTK_MENU(trayMenu_), parent, &at, GDK_GRAVITY_NORTH_WEST,
                           GDK_GRAVITY_NORTH_WEST, nullptr);
}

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
