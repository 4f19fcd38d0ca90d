// Where a page's navigation goes, as the engine asks the pane and the windows it opens.
#pragma once

#include <webkit2/webkit2.h>

namespace musicbox::gtk {

inline const char* NavigationAddress(WebKitNavigationAction* action) {
    return webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
}

// For a decision on a navigation or a new window.
inline const char* NavigationAddress(WebKitPolicyDecision* decision) {
    return NavigationAddress(webkit_navigation_policy_decision_get_navigation_action(
        WEBKIT_NAVIGATION_POLICY_DECISION(decision)));
}

}  // namespace musicbox::gtk
