#include "platform/gtk/new_window.h"

#include "platform/gtk/web_objects.h"
#include "platform/gtk/web_rules.h"

namespace musicbox::gtk {
namespace {

// How long a new window's address is followed before the browser is given it as it is.
constexpr guint NewWindowSeconds = 30;

}  // namespace

// The browser is given the page's own address, with its fragment, and follows the
// redirects again with its own session; the server therefore sees each address of the way
// twice, once from here and once from the browser.
NewWindowCheck::NewWindowCheck(WebKitWebContext* context, const char* address, Ended ended)
    : ended_(std::move(ended)),
      view_(WEBKIT_WEB_VIEW(
          g_object_ref_sink(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, nullptr)))),
      address_(address) {
    webkit_settings_set_hardware_acceleration_policy(webkit_web_view_get_settings(view_),
                                                     WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    g_signal_connect(view_, "decide-policy", G_CALLBACK(OnPolicy), this);
    // A server that asks for a name and password answers all the same: the browser asks.
    g_signal_connect(
        view_, "authenticate",
        G_CALLBACK(+[](WebKitWebView*, WebKitAuthenticationRequest* request, gpointer) -> gboolean {
            webkit_authentication_request_authenticate(request, nullptr);
            return TRUE;
        }),
        this);
    // The server could not be reached (no network, a name that does not resolve, a refused
    // connection): the browser is given the address and tells the user in its own words.
    g_signal_connect(view_, "load-failed",
                     G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent, gchar* failing, GError*,
                                    gpointer self) -> gboolean {
                         auto* check = static_cast<NewWindowCheck*>(self);
                         const bool web = KindOfNewWindowAddress(failing) == NewWindowAddress::Web;
                         check->End(web ? check->address_ : std::string());
                         return TRUE;
                     }),
                     this);
    // The engine ends the web process that is sent on to a local file: the way is refused.
    g_signal_connect(view_, "web-process-terminated",
                     G_CALLBACK(+[](WebKitWebView*, WebKitWebProcessTerminationReason,
                                    gpointer self) {
                         static_cast<NewWindowCheck*>(self)->End(std::string());
                     }),
                     this);
    // A server this slow is left to the browser, which waits on it in the user's sight.
    timeout_ = g_timeout_add_seconds(
        NewWindowSeconds,
        +[](gpointer self) -> gboolean {
            auto* check = static_cast<NewWindowCheck*>(self);
            check->timeout_ = 0;
            check->End(check->address_);
            return G_SOURCE_REMOVE;
        },
        this);
    webkit_web_view_load_uri(view_, address);
}

// The view goes once the engine's signal that brought us here has returned.
NewWindowCheck::~NewWindowCheck() {
    g_signal_handlers_disconnect_by_data(view_, this);
    if (timeout_ != 0) g_source_remove(timeout_);
    webkit_web_view_stop_loading(view_);
    ReleaseWhenIdle(view_);
}

// Every step of the way, the first request and each redirect, must be a web address; a
// step to a mail address is the server's answer and goes to the mail program. The first
// answer that is not a redirect ends the way, unread.
gboolean NewWindowCheck::OnPolicy(WebKitWebView*, WebKitPolicyDecision* decision,
                                  WebKitPolicyDecisionType type, gpointer self) {
    auto* check = static_cast<NewWindowCheck*>(self);
    if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
        WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
            WEBKIT_NAVIGATION_POLICY_DECISION(decision));
        const char* step = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
        const NewWindowAddress kind = KindOfNewWindowAddress(step);
        if (kind == NewWindowAddress::Web) return FALSE;
        check->End(kind == NewWindowAddress::Mail ? std::string(step) : std::string());
    } else if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
        check->End(check->address_);
    }
    // After the end, so that nothing the refusal sets off reaches a check that is gone.
    webkit_policy_decision_ignore(decision);  // and a new window of its own
    return TRUE;
}

// Once: the owner destroys the check, which disconnects every later signal.
void NewWindowCheck::End(const std::string& handed) {
    TellOwner(ended_, *this, std::string(handed));  // the address may be the check's own
}

}  // namespace musicbox::gtk
