#include "platform/gtk/tray_icon.h"

namespace musicbox::gtk {

TrayIcon::TrayIcon(ActionHandler onAction, HostChangeHandler onHostChange)
    : onAction_(std::move(onAction)),
      onHostChange_(std::move(onHostChange)),
      item_(onAction_, [this] { OnItemChanged(); }) {}

// The XEmbed icon goes first, without a report; the item then gives up its name.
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

}  // namespace musicbox::gtk
