// The web-browser panes: WebKitGTK views with the old browser's settings, each loading its
// address as soon as it is created, hidden or not.
#include <webkit2/webkit2.h>

#include <array>
#include <cassert>

#include "frame/host_input.h"
#include "platform/gtk/gtk_backend.h"

namespace musicbox::gtk {
namespace {

// The old browser's five text sizes, smallest to largest, in CSS pixels.
constexpr std::array<int, 5> TextSizes = {12, 14, 16, 20, 24};

struct EngineSetting {
    const char* property;  // a WebKitSettings property
    int value;             // an integer, an enumeration value or a boolean
};

// The engine's settings that differ from its defaults, one row each.
constexpr std::array<EngineSetting, 2> EngineSettings = {{
    // Drawn by the processor: no GPU on many of the desktops it runs on, and none needed.
    {"hardware-acceleration-policy", WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER},
    {"default-font-size", TextSizes[BrowserFontSize]},
}};

}  // namespace

GtkWidget* GtkBackend::CreateWebPane(ControlId id, const std::string& address) {
    // The portal's pages start their music themselves, as they did in the old browser.
    WebKitWebsitePolicies* policies =
        webkit_website_policies_new_with_policies("autoplay", WEBKIT_AUTOPLAY_ALLOW, nullptr);
    WebKitWebView* view =
        WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "website-policies", policies, nullptr));
    g_object_unref(policies);
    WebKitSettings* settings = webkit_web_view_get_settings(view);
    for (const EngineSetting& setting : EngineSettings) {
        assert(g_object_class_find_property(G_OBJECT_GET_CLASS(settings), setting.property) &&
               "a setting the engine knows");
        g_object_set(settings, setting.property, setting.value, nullptr);
    }

    g_signal_connect(view, "decide-policy",
                     G_CALLBACK(+[](WebKitWebView*, WebKitPolicyDecision*,
                                    WebKitPolicyDecisionType type, gpointer user) -> gboolean {
                         auto* d = static_cast<CallbackData*>(user);
                         if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION)
                             d->backend->input_->InputBeforeNavigate(d->id);
                         return FALSE;  // the engine's own decision goes on
                     }),
                     CallbackFor(id));
    webkit_web_view_load_uri(view, address.c_str());
    return GTK_WIDGET(view);
}

// The pane's web process ends with it, and its memory is given back at once.
void GtkBackend::EndWebProcess(GtkWidget* pane) {
    webkit_web_view_terminate_web_process(WEBKIT_WEB_VIEW(pane));
}

}  // namespace musicbox::gtk
