// A new window's web address on its way to the desktop: followed through its server's
// redirects in a view of its own, never shown, in the panes' session, and handed over
// unless the way leads somewhere refused.
#pragma once

#include <webkit2/webkit2.h>

#include <functional>
#include <string>

namespace musicbox::gtk {

class NewWindowCheck {
public:
    // Told once with the address to hand to the desktop (empty: none); the owner may
    // destroy the check from it.
    using Ended = std::function<void(NewWindowCheck&, const std::string& handed)>;

    NewWindowCheck(WebKitWebContext* context, const char* address, Ended ended);
    // Stops the check; nothing is handed over.
    ~NewWindowCheck();
    NewWindowCheck(const NewWindowCheck&) = delete;
    NewWindowCheck& operator=(const NewWindowCheck&) = delete;

private:
    static gboolean OnPolicy(WebKitWebView*, WebKitPolicyDecision*, WebKitPolicyDecisionType,
                             gpointer self);
    void End(const std::string& handed);

    Ended ended_;
    WebKitWebView* view_;
    std::string address_;  // as the page gave it
    guint timeout_ = 0;
};

}  // namespace musicbox::gtk
