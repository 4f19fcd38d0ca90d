// The Yes/No box.
#include "platform/gtk/gbk.h"
#include "platform/gtk/window/gtk_backend.h"

namespace musicbox::gtk {

// The box runs a loop of its own that goes on delivering the thread's other events: timers,
// the tray icon's clicks and its menu. Only the main window takes no input meanwhile; there
// is no grab over the whole program. The loop is ours so that the question can end when
// the window goes while it is open (by the tray menu's exit item or the system): the
// program must not wait on a question about a window that is gone.
int GtkBackend::ShowYesNoBox(const Text& text, const Text& title) {
    // A dialog of the window, centred on it; not modal in the toolkit's sense, which would
    // take the tray's input too: the window alone is made insensitive below.
    GtkWindow* parent = window_ != nullptr ? GTK_WINDOW(window_) : nullptr;
    GtkWidget* dialog = gtk_message_dialog_new(parent, GtkDialogFlags{}, GTK_MESSAGE_OTHER,
                                               GTK_BUTTONS_YES_NO, "%s", ToUtf8(text).c_str());
    gtk_window_set_title(GTK_WINDOW(dialog), ToUtf8(title).c_str());
    gtk_window_set_position(GTK_WINDOW(dialog),
                            parent != nullptr ? GTK_WIN_POS_CENTER_ON_PARENT : GTK_WIN_POS_CENTER);
    gtk_window_set_keep_above(GTK_WINDOW(dialog), TRUE);
    // The window manager or compositor is told that the box is modal to the window, which
    // GNOME's needs to put it over the window (without, it places a Wayland client's box
    // like a window of its own); the toolkit's grab stays off.
    gtk_widget_realize(dialog);
    gdk_window_set_modal_hint(gtk_widget_get_window(dialog), TRUE);
    Question question{g_main_loop_new(nullptr, FALSE), GTK_RESPONSE_NONE};
    g_signal_connect(dialog, "response", G_CALLBACK(+[](GtkDialog*, int response, gpointer user) {
                         auto* question = static_cast<Question*>(user);
                         question->response = response;
                         g_main_loop_quit(question->loop);
                     }),
                     &question);
    if (window_ != nullptr) gtk_widget_set_sensitive(window_, FALSE);
    gtk_widget_show(dialog);
    gtk_window_present(GTK_WINDOW(dialog));
    question_ = &question;
    g_main_loop_run(question.loop);
    question_ = nullptr;
    g_signal_handlers_disconnect_by_data(dialog, &question);
    gtk_widget_destroy(dialog);
    g_main_loop_unref(question.loop);
    if (window_ != nullptr) gtk_widget_set_sensitive(window_, TRUE);
    return question.response == GTK_RESPONSE_YES ? AnswerYes : AnswerNo;
}

}  // namespace musicbox::gtk
