#include "platform/gtk/web/blank_window.h"

#include "platform/gtk/web/navigation_address.h"
#include "platform/gtk/web/object_lifetimes.h"
#include "platform/gtk/web/web_rules.h"

namespace musicbox::gtk {
namespace {

// How long an empty window waits to be sent somewhere before it goes.
constexpr guint BlankWindowSeconds = 30;

}  // namespace

BlankWindow::BlankWindow(WebKitWebView* opener, Ended ended)
    : ended_(std::move(ended)),
      view_(WEBKIT_WEB_VIEW(g_object_ref_sink(webkit_web_view_new_with_related_view(opener)))) {
    g_signal_connect(view_, "decide-policy", G_CALLBACK(OnPolicy), this);
    // It opens nothing of its own, and a page that closes it ends it.
    g_signal_connect(view_, "create",
                     G_CALLBACK(+[](WebKitWebView*, WebKitNavigationAction*,
                                    gpointer) -> GtkWidget* { return nullptr; }),
                     this);
    g_signal_connect(view_, "close", G_CALLBACK(+[](WebKitWebView*, gpointer self) {
                         static_cast<BlankWindow*>(self)->End(std::string());
                     }),
                     this);
    g_signal_connect(
        view_, "web-process-terminated",
        G_CALLBACK(+[](WebKitWebView*, WebKitWebProcessTerminationReason, gpointer self) {
            static_cast<BlankWindow*>(self)->End(std::string());
        }),
        this);
    timeout_ = g_timeout_add_seconds(
        BlankWindowSeconds,
        +[](gpointer self) -> gboolean {
            auto* window = static_cast<BlankWindow*>(self);
            window->timeout_ = 0;
            window->End(std::string());
            return G_SOURCE_REMOVE;
        },
        this);
}

// The view goes once the engine's signal that brought us here has returned.
BlankWindow::~BlankWindow() {
    g_signal_handlers_disconnect_by_data(view_, this);
    if (timeout_ != 0) g_source_remove(timeout_);
    webkit_web_view_stop_loading(view_);
    ReleaseWhenIdle(view_);
}

// The empty page itself is no request of the server's; the first address after it is
// handed over unread, whatever it is (the owner decides what it may be handed to).
gboolean BlankWindow::OnPolicy(WebKitWebView*, WebKitPolicyDecision* decision,
                               WebKitPolicyDecisionType type, gpointer self) {
    auto* window = static_cast<BlankWindow*>(self);
    if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
        const char* address = NavigationAddress(decision);
        if (IsBlankAddress(address)) return FALSE;
        const std::string sent = address;
        // Refused before the end, while the decision is the engine's still.
        webkit_policy_decision_ignore(decision);
        window->End(sent);
        return TRUE;
    }
    webkit_policy_decision_ignore(decision);  // a response, a new window of its own
    return TRUE;
}

// Once: the owner destroys the window, which disconnects every later signal.
void BlankWindow::End(const std::string& address) { TellOwner(ended_, *this, address); }

}  // namespace musicbox::gtk
