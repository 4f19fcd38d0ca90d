#include "platform/gtk/tray/xembed_icon.h"

#include "frame/ids.h"

// GtkStatusIcon is deprecated, and the only way GTK 3 offers into an XEmbed tray.
G_GNUC_BEGIN_IGNORE_DEPRECATIONS

namespace musicbox::gtk {

XEmbedIcon::XEmbedIcon(IconActionHandler onAction, IconChangeHandler onChange)
    : onAction_(std::move(onAction)),
      onChange_(std::move(onChange)),
      statusIcon_(gtk_status_icon_new()) {
    ConnectSignals();
}

XEmbedIcon::~XEmbedIcon() {
    // First, as hiding the icon reports at once that it is no longer embedded.
    g_signal_handlers_disconnect_by_data(statusIcon_, this);
    gtk_status_icon_set_visible(statusIcon_, FALSE);
    g_object_unref(statusIcon_);
}

void XEmbedIcon::Show(GdkPixbuf* icon, const std::string& tipUtf8) {
    gchar* tip = gtk_status_icon_get_tooltip_text(statusIcon_);
    const bool same = gtk_status_icon_get_visible(statusIcon_) &&
                      gtk_status_icon_get_pixbuf(statusIcon_) == icon &&
                      tipUtf8 == (tip ? tip : "");
    g_free(tip);
    if (same) return;
    gtk_status_icon_set_from_pixbuf(statusIcon_, icon);
    gtk_status_icon_set_tooltip_text(statusIcon_, tipUtf8.c_str());
    gtk_status_icon_set_title(statusIcon_, tipUtf8.c_str());
    gtk_status_icon_set_visible(statusIcon_, TRUE);
}

void XEmbedIcon::Hide() { gtk_status_icon_set_visible(statusIcon_, FALSE); }

bool XEmbedIcon::HostPresent() const { return gtk_status_icon_is_embedded(statusIcon_) != FALSE; }

// The tray reports on the release, as the notification area does: a left release gives
// TrayClick, the second press of a left double click TrayDoubleClick (so a double click
// gives 1, 2, 1), a right release TrayRightClick; presses and a held button give nothing.
// GtkStatusIcon's own "activate" and "popup-menu" act on the press and stay unconnected.
void XEmbedIcon::ConnectSignals() {
    g_signal_connect(statusIcon_, "notify::embedded",
                     G_CALLBACK(+[](GObject*, GParamSpec*, gpointer user) {
                         static_cast<XEmbedIcon*>(user)->onChange_();
                     }),
                     this);
    g_signal_connect(
        statusIcon_, "button-press-event",
        G_CALLBACK(+[](GtkStatusIcon*, GdkEventButton* event, gpointer user) -> gboolean {
            if (event->type == GDK_2BUTTON_PRESS && event->button == GDK_BUTTON_PRIMARY) {
                static_cast<XEmbedIcon*>(user)->onAction_(TrayDoubleClick);
            }
            return TRUE;
        }),
        this);
    g_signal_connect(
        statusIcon_, "button-release-event",
        G_CALLBACK(+[](GtkStatusIcon*, GdkEventButton* event, gpointer user) -> gboolean {
            auto* self = static_cast<XEmbedIcon*>(user);
            if (event->button == GDK_BUTTON_PRIMARY) self->onAction_(TrayClick);
            if (event->button == GDK_BUTTON_SECONDARY) self->onAction_(TrayRightClick);
            return TRUE;
        }),
        this);
}

}  // namespace musicbox::gtk

G_GNUC_END_IGNORE_DEPRECATIONS
