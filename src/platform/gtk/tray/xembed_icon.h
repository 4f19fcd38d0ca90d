// The icon in an XEmbed tray (the system tray of X11 panels), through GtkStatusIcon: where
// no StatusNotifierWatcher runs, or the session bus is gone.
//
// The tray reports the mouse on the release, as the notification area does (see
// ConnectSignals). The icon counts as shown while a tray has it embedded; the change is
// reported whenever a tray takes it in or lets it go.
#pragma once

#include <gtk/gtk.h>

#include <string>

#include "platform/gtk/tray/icon_handlers.h"

namespace musicbox::gtk {

class XEmbedIcon final {
public:
    XEmbedIcon(IconActionHandler onAction, IconChangeHandler onChange);
    ~XEmbedIcon();
    XEmbedIcon(const XEmbedIcon&) = delete;
    XEmbedIcon& operator=(const XEmbedIcon&) = delete;

    void Show(GdkPixbuf* icon, const std::string& tipUtf8);
    void Hide();
    bool HostPresent() const;

private:
    void ConnectSignals();

    IconActionHandler onAction_;
    IconChangeHandler onChange_;
    GtkStatusIcon* statusIcon_;
};

}  // namespace musicbox::gtk
