#include "platform/gtk/tray/tray_icon.h"

#include <vector>

#include "platform/gtk/gbk.h"
#include "platform/gtk/tray/dbus_menu.h"
#include "platform/gtk/tray/item_picture.h"
#include "platform/gtk/tray/tray_rules.h"

namespace musicbox::gtk {
namespace {

std::vector<std::string> MenuLabels() {
    std::vector<std::string> labels;
    for (const MenuItem& item : TrayMenuItems()) labels.push_back(ToUtf8(Text(item.text)));
    return labels;
}

constexpr char EntryPositionKey[] = "musicbox-entry-position";

}  // namespace

TrayIcon::TrayIcon(Reports reports)
    : reports_(std::move(reports)),
      item_([this](const ItemRequest& request) { OnRequest(request); }, [this] { OnItemChanged(); },
            DbusMenu(MenuLabels())) {}

// The menu and the XEmbed icon go first, without a report; the item then takes its objects
// off the bus.
TrayIcon::~TrayIcon() {
    DropMenu();
    xembed_.reset();
    if (icon_ != nullptr) g_object_unref(icon_);
}

bool TrayIcon::Set(GdkPixbuf* icon, const std::string& tipUtf8) {
    if (icon == nullptr) return false;
    g_object_ref(icon);
    if (icon_ != nullptr) g_object_unref(icon_);
    icon_ = icon;
    tip_ = tipUtf8;
    // The item is told even while no watcher runs: it publishes itself when one comes.
    item_.SetThemeIcon(ProgramThemeIcon());
    item_.Show(icon_, tip_);
    Choose();
    return true;
}

void TrayIcon::Remove() {
    if (icon_ != nullptr) g_object_unref(icon_);
    icon_ = nullptr;
    item_.Hide();
    Choose();
}

bool TrayIcon::HostPresent() const {
    if (icon_ == nullptr) return false;
    if (item_.WatcherPresent()) return item_.HostPresent();
    return xembed_ != nullptr && xembed_->HostPresent();
}

// Up, and the item knows that no watcher runs (or that there is no session bus).
bool TrayIcon::OnXEmbed() const {
    return icon_ != nullptr && item_.WatcherKnown() && !item_.WatcherPresent();
}

void TrayIcon::Choose() {
    if (OnXEmbed()) {
        if (xembed_ == nullptr) {
            xembed_ = std::make_unique<XEmbedIcon>(
                [this](int code) { reports_.action(code, {}); }, reports_.hostChanged);
        }
        xembed_->Show(icon_, tip_);
    } else if (xembed_ != nullptr) {
        xembed_->Hide();
    }
}

// The watcher came or went, or its host did.
void TrayIcon::OnItemChanged() {
    Choose();
    reports_.hostChanged();
}

// A choice from the published menu is the choice of that item of the program's menu.
void TrayIcon::OnRequest(const ItemRequest& request) {
    if (request.code == 0) {
        const auto position = static_cast<std::size_t>(request.menuPosition);
        if (request.menuPosition >= 0 && position < TrayMenuItems().size())
            reports_.menuChosen(TrayMenuItems()[position].id);
        return;
    }
    menuAt_ = request.at;
    reports_.action(request.code, request.activationToken);
    menuAt_.reset();
}

// --- The program's menu ------------------------------------------------------------------

void TrayIcon::BuildMenu(GtkWidget* window) {
    menu_ = gtk_menu_new();
    for (std::size_t i = 0; i < menuEntries_.size(); ++i) {
        GtkWidget* entry = gtk_menu_item_new_with_label(ToUtf8(TrayMenuItems()[i].text).c_str());
        menuEntries_[i] = entry;
        g_object_set_data(G_OBJECT(entry), EntryPositionKey, GSIZE_TO_POINTER(i));
        g_signal_connect(entry, "activate", G_CALLBACK(+[](GtkMenuItem* chosen, gpointer user) {
                             const auto position = GPOINTER_TO_SIZE(
                                 g_object_get_data(G_OBJECT(chosen), EntryPositionKey));
                             static_cast<TrayIcon*>(user)->reports_.menuChosen(
                                 TrayMenuItems()[position].id);
                         }),
                         this);
        gtk_menu_shell_append(GTK_MENU_SHELL(menu_), entry);
    }
    gtk_widget_show_all(menu_);
    // Owned by the main window, shown or hidden.
    gtk_menu_attach_to_widget(GTK_MENU(menu_), window, nullptr);
}

void TrayIcon::DropMenu() {
    if (menu_ == nullptr) return;
    for (GtkWidget*& entry : menuEntries_) {
        g_signal_handlers_disconnect_by_data(entry, this);
        entry = nullptr;
    }
    gtk_widget_destroy(menu_);
    menu_ = nullptr;
}

void TrayIcon::PopupMenu(GtkWidget* window, bool placesWindow) {
    if (window == nullptr) return;
    if (menu_ == nullptr) BuildMenu(window);
    GdkDisplay* display = gdk_display_get_default();
    GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(display));
    if (!placesWindow) return PopupMenuOnWindow(window, pointer);
    GdkScreen* screen = nullptr;
    int x = 0, y = 0;
    gdk_device_get_position(pointer, &screen, &x, &y);
    PlaceMenu(x, y);  // where a panel asked, if one did
    const GdkRectangle at{x + 3, y + 3, 1, 1};
    gtk_menu_popup_at_rect(GTK_MENU(menu_), gdk_screen_get_root_window(screen), &at,
                           GDK_GRAVITY_NORTH_WEST, GDK_GRAVITY_NORTH_WEST, nullptr);
}

// A Wayland client knows neither the pointer's place on the screen nor a panel's, and a
// menu needs a surface of its own to hang from: the window's, at the pointer, when the
// window is on the screen. A panel that asks while the window is in the tray gets no menu
// from the program (the panels of Wayland desktops draw the published menu themselves).
void TrayIcon::PopupMenuOnWindow(GtkWidget* window, GdkDevice* pointer) {
    GdkWindow* parent = gtk_widget_get_mapped(window) ? gtk_widget_get_window(window) : nullptr;
    if (parent == nullptr) return;
    int x = 0, y = 0;
    gdk_window_get_device_position(parent, pointer, &x, &y, nullptr);
    const GdkRectangle at{x + 3, y + 3, 1, 1};
    gtk_menu_popup_at_rect(GTK_MENU(menu_), parent, &at, GDK_GRAVITY_NORTH_WEST,
                           GDK_GRAVITY_NORTH_WEST, nullptr);
}

// While the action of a panel's ContextMenu is handled, (x, y), the pointer, become the
// place the panel asked for, put on the nearest monitor when it is off every one; otherwise
// they stay.
void TrayIcon::PlaceMenu(int& x, int& y) const {
    if (!menuAt_.has_value()) return;
    std::vector<MonitorArea> monitors;
    GdkDisplay* display = gdk_display_get_default();
    for (int i = 0; display != nullptr && i < gdk_display_get_n_monitors(display); ++i) {
        GdkRectangle area;
        gdk_monitor_get_geometry(gdk_display_get_monitor(display, i), &area);
        monitors.push_back({area.x, area.y, area.width, area.height});
    }
    const ScreenPoint placed = OnNearestMonitor({menuAt_->first, menuAt_->second}, monitors);
    x = placed.x;
    y = placed.y;
}

}  // namespace musicbox::gtk
