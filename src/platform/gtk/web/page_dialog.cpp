/*
 * Puts a question from a web page or a server into a modal GTK message dialog and carries the
 * answer back to the engine. Each constructor takes its own reference on the engine's object,
 * builds the dialog through Open and adds the entries it needs. A click goes through OnResponse to
 * Answer, which settles and releases that object, and then to the owner. A request cancelled by
 * the engine skips Answer, and destruction refuses whatever is still pending.
 */
#include "platform/gtk/web/page_dialog.h"

#include <utility>

#include "frame/texts.h"
#include "platform/gtk/gbk.h"
#include "platform/gtk/web/object_lifetimes.h"

namespace musicbox::gtk {

PageDialog::PageDialog(GtkWindow* parent, WebKitScriptDialog* script, Ended ended)
    : ended_(std::move(ended)), script_(webkit_script_dialog_ref(script)) {
    const WebKitScriptDialogType type = webkit_script_dialog_get_dialog_type(script);
    // A confirm, a prompt and a before-unload question can be refused, so they get Cancel as well;
    // an alert has only OK.
    const bool alert = type == WEBKIT_SCRIPT_DIALOG_ALERT;
    Open(parent, alert ? GTK_MESSAGE_INFO : GTK_MESSAGE_QUESTION,
         alert ? GTK_BUTTONS_OK : GTK_BUTTONS_OK_CANCEL, webkit_script_dialog_get_message(script));
    if (type == WEBKIT_SCRIPT_DIALOG_PROMPT) {
        name_ = gtk_entry_new();
        gtk_entry_set_text(GTK_ENTRY(name_), webkit_script_dialog_prompt_get_default_text(script));
        // Enter in the entry counts as OK, the default response that Open has set.
        gtk_entry_set_activates_default(GTK_ENTRY(name_), TRUE);
        gtk_box_pack_end(GTK_BOX(gtk_message_dialog_get_message_area(GTK_MESSAGE_DIALOG(dialog_))),
                         name_, FALSE, FALSE, 0);
    }
    gtk_widget_show_all(dialog_);
}

PageDialog::PageDialog(GtkWindow* parent, WebKitAuthenticationRequest* request, Ended ended)
    : ended_(std::move(ended)),
      authentication_(WEBKIT_AUTHENTICATION_REQUEST(g_object_ref(request))) {
    const gchar* realm = webkit_authentication_request_get_realm(request);
    // Host example.org, port 8080 and realm Staff read "example.org:8080  Staff"; a null realm
    // becomes an empty string, as %s needs a real one.
    gchar* text = g_strdup_printf("%s:%u  %s", webkit_authentication_request_get_host(request),
                                  webkit_authentication_request_get_port(request),
                                  realm != nullptr ? realm : "");
    Open(parent, GTK_MESSAGE_QUESTION, GTK_BUTTONS_OK_CANCEL, text);
    g_free(text);
    GtkWidget* grid = gtk_grid_new();
    gtk_grid_set_row_spacing(GTK_GRID(grid), 6);
    gtk_grid_set_column_spacing(GTK_GRID(grid), 6);
    name_ = gtk_entry_new();
    password_ = gtk_entry_new();
    gtk_entry_set_visibility(GTK_ENTRY(password_), FALSE);
    // Set on the password alone: Enter in the name entry does not send a half-filled form.
    gtk_entry_set_activates_default(GTK_ENTRY(password_), TRUE);
    gtk_grid_attach(GTK_GRID(grid), gtk_label_new(ToUtf8(UserNameText).c_str()), 0, 0, 1, 1);
    gtk_grid_attach(GTK_GRID(grid), name_, 1, 0, 1, 1);
    gtk_grid_attach(GTK_GRID(grid), gtk_label_new(ToUtf8(PasswordText).c_str()), 0, 1, 1, 1);
    gtk_grid_attach(GTK_GRID(grid), password_, 1, 1, 1, 1);
    gtk_box_pack_end(GTK_BOX(gtk_message_dialog_get_message_area(GTK_MESSAGE_DIALOG(dialog_))),
                     grid, FALSE, FALSE, 0);
    // The engine gives up on the request when the page goes: so does the dialog.
    g_signal_connect(request, "cancelled", G_CALLBACK(OnRequestCancelled), this);
    gtk_widget_show_all(dialog_);
}

// The page waits for the answer while the program goes on: its timers, the other pane.
void PageDialog::Open(GtkWindow* parent, GtkMessageType type, GtkButtonsType buttons,
                      const char* text) {
    // The text is an argument to "%s", never the format itself, so a percent sign in a page's
    // message shows as it is.
    dialog_ = gtk_message_dialog_new(parent, GTK_DIALOG_MODAL, type, buttons, "%s", text);
    // Titled as the window is: the dialog speaks for the page in it.
    if (parent != nullptr) gtk_window_set_title(GTK_WINDOW(dialog_), gtk_window_get_title(parent));
    gtk_dialog_set_default_response(GTK_DIALOG(dialog_), GTK_RESPONSE_OK);
    g_signal_connect(dialog_, "response", G_CALLBACK(OnResponse), this);
}

PageDialog::~PageDialog() {
    Answer(false);
    // Disconnected before the widget is destroyed, so that no late response reaches an object
    // already going away.
    g_signal_handlers_disconnect_by_data(dialog_, this);
    gtk_widget_destroy(dialog_);
}

void PageDialog::OnResponse(GtkDialog*, gint response, gpointer self) {
    auto* dialog = static_cast<PageDialog*>(self);
    // Cancel, Escape or closing the dialog's window all arrive as other responses and count as a
    // refusal.
    dialog->Answer(response == GTK_RESPONSE_OK);
    // The dialog may be gone when this returns, so nothing may touch it afterwards.
    TellOwner(dialog->ended_, *dialog);
}

void PageDialog::OnRequestCancelled(WebKitAuthenticationRequest* request, gpointer self) {
    auto* dialog = static_cast<PageDialog*>(self);
    g_signal_handlers_disconnect_by_data(request, dialog);
    ReleaseWhenIdle(request);
    // With this null, the destructor's Answer(false) does not cancel the request again.
    dialog->authentication_ = nullptr;  // answered already
    TellOwner(dialog->ended_, *dialog);
}

// The page's answer, given once.
void PageDialog::Answer(bool accepted) {
    // The member is emptied before the engine is called, so a second Answer, such as the
    // destructor's after a click, finds nothing to do.
    if (WebKitScriptDialog* script = std::exchange(script_, nullptr)) {
        const WebKitScriptDialogType type = webkit_script_dialog_get_dialog_type(script);
        if (type == WEBKIT_SCRIPT_DIALOG_CONFIRM ||
            type == WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM)
            webkit_script_dialog_confirm_set_confirmed(script, accepted);
        // A refused prompt gives null, distinct from the empty string that OK on an empty entry
        // gives.
        if (type == WEBKIT_SCRIPT_DIALOG_PROMPT)
            webkit_script_dialog_prompt_set_text(
                script, accepted ? gtk_entry_get_text(GTK_ENTRY(name_)) : nullptr);
        // The answer must be set before this call, which lets the page go on; our reference goes
        // last.
        webkit_script_dialog_close(script);
        webkit_script_dialog_unref(script);
    }
    if (WebKitAuthenticationRequest* request = std::exchange(authentication_, nullptr)) {
        // Disconnected first, so that a cancellation signalled during the calls below cannot enter
        // OnRequestCancelled and tell the owner as well.
        g_signal_handlers_disconnect_by_data(request, this);
        if (accepted) {
            WebKitCredential* credential = webkit_credential_new(
                gtk_entry_get_text(GTK_ENTRY(name_)), gtk_entry_get_text(GTK_ENTRY(password_)),
                WEBKIT_CREDENTIAL_PERSISTENCE_FOR_SESSION);
            webkit_authentication_request_authenticate(request, credential);
            webkit_credential_free(credential);
        } else {
            webkit_authentication_request_cancel(request);
        }
        ReleaseWhenIdle(request);
    }
}

}  // namespace musicbox::gtk
