// A window that a page opened empty (window.open() with no address, as payment and sign-in
// pages do before they send it somewhere): a view of its own, related to the page's and
// never shown. Its first navigation is stopped at the engine's policy decision, before any
// request is made, and its address goes to the desktop as a new window's address would.
// It ends then, after a while without one, when the page that opened it goes, or when it
// is closed.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <string>

namespace musicbox::gtk {

class BlankWindow {
public:
    // Told once with the address it was sent to (empty: none); the owner may destroy the
    // window from it.
    using Ended = std::function<void(BlankWindow&, const std::string& address)>;

    BlankWindow(WebKitWebView* opener, Ended ended);
    ~BlankWindow();
    BlankWindow(const BlankWindow&) = delete;
    BlankWindow& operator=(const BlankWindow&) = delete;

    // What the engine is given as the new window.
    GtkWidget* Widget() const { return GTK_WIDGET(view_); }

private:
    static gboolean OnPolicy(WebKitWebView*, WebKitPolicyDecision*, WebKitPolicyDecisionType,
                             gpointer self);
    void End(const std::string& address);

    Ended ended_;
    WebKitWebView* view_;
    guint timeout_ = 0;
};

}  // namespace musicbox::gtk
