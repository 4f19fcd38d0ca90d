#include "platform/gtk/tray_icon.h"

#include <vector>

#include "frame/form.h"
#include "platform/gtk/gbk.h"
#include "platform/gtk/item_menu.h"
#include "platform/gtk/item_picture.h"
#include "platform/gtk/tray_rules.h"

// Last: Xlib's macros (None among them) would otherwise rewrite the program's own names.
#include <gdk/gdkx.h>
#ifdef GDK_WINDOWING_WAYLAND
#include <gdk/gdkwayland.h>
#endif

namespace musicbox::gtk {
namespace {

std::vector<std::string> MenuLabels() {
    std::vector<std::string> labels;
    for (const MenuItem& item : TrayMenuItems()) labels.push_back(ToUtf8(Text(item.text)));
    return labels;
}

}  // namespace

TrayIcon::TrayIcon(ActionHandler onAction, HostChangeHandler onHostChange,
                   MenuChoiceHandler onMenuChoice)
    : onAction_(std::move(onAction)),
      onHostChange_(std::move(onHostChange)),
      onMenuChoice_(std::move(onMenuChoice)),
      item_([this](const ItemRequest& request) { OnRequest(request); }, [this] { OnItemChanged(); },
            DbusMenu(MenuLabels())) {}

// The XEmbed icon goes first, without a report; the item then takes its objects off the bus.
TrayIcon::~TrayIcon() {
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
        if (xembed_ == nullptr) xembed_ = std::make_unique<XEmbedIcon>(onAction_, onHostChange_);
        xembed_->Show(icon_, tip_);
    } else if (xembed_ != nullptr) {
        xembed_->Hide();
    }
}

// The watcher came or went, or its host did.
void TrayIcon::OnItemChanged() {
    Choose();
    onHostChange_();
}

// A choice from the published menu is the choice of that item of the program's menu. A
// panel's activation token goes to the display first, so that the window the program brings
// back may come to the front (on X11 its time stamp is the user's last action).
void TrayIcon::OnRequest(const ItemRequest& request) {
    if (request.code == 0) {
        const auto position = static_cast<std::size_t>(request.menuPosition);
        if (request.menuPosition >= 0 && position < TrayMenuItems().size())
            onMenuChoice_(TrayMenuItems()[position].id);
        return;
    }
    GdkDisplay* display = gdk_display_get_default();
    if (!request.activationToken.empty() && display != nullptr) {
        if (GDK_IS_X11_DISPLAY(display))
            gdk_x11_display_set_startup_notification_id(display, request.activationToken.c_str());
#ifdef GDK_WINDOWING_WAYLAND
        // Presented next, the window asks the compositor with the token (xdg-activation).
        if (GDK_IS_WAYLAND_DISPLAY(display))
            gdk_wayland_display_set_startup_notification_id(display,
                                                            request.activationToken.c_str());
#endif
    }
    menuAt_ = request.at;
    onAction_(request.code);
    menuAt_.reset();
}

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
