// A page's alert, confirm or prompt, or the server's question for a name and password,
// asked in a dialog of the window while the page waits for the answer. The page gets its
// answer once: the user's, or a refusal when the dialog goes first (its page or the
// program ending).
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>

namespace musicbox::gtk {

class PageDialog {
public:
    // Told once the page has its answer; the owner may destroy the dialog from it.
    using Ended = std::function<void(PageDialog&)>;

    PageDialog(GtkWindow* parent, WebKitScriptDialog* script, Ended ended);
    PageDialog(GtkWindow* parent, WebKitAuthenticationRequest* request, Ended ended);
    // Refuses what is still unanswered, then takes the dialog down.
    ~PageDialog();
    PageDialog(const PageDialog&) = delete;
    PageDialog& operator=(const PageDialog&) = delete;

private:
    void Open(GtkWindow* parent, GtkMessageType type, GtkButtonsType buttons, const char* text);
    void Answer(bool accepted);
    static void OnResponse(GtkDialog*, gint response, gpointer self);
    static void OnRequestCancelled(WebKitAuthenticationRequest*, gpointer self);

    Ended ended_;
    GtkWidget* dialog_ = nullptr;
    GtkWidget* name_ = nullptr;      // a prompt's text, or the user name
    GtkWidget* password_ = nullptr;  // HTTP authentication only
    WebKitScriptDialog* script_ = nullptr;
    WebKitAuthenticationRequest* authentication_ = nullptr;
};

}  // namespace musicbox::gtk
