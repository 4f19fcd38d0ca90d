/*
 * Takes one engine download from the choice of a file to its end, driven by the signals of the
 * download and of its own widgets. The destination signal opens a save dialog, whose answer either
 * cancels the transfer or gives it a file and opens the progress window. Failure and cancellation
 * are only noted as flags when they happen; the finishing signal reads them, picks the message and
 * tells the owner. The destructor reads the same flags to decide whether the transfer must still
 * be stopped and its file removed.
 */
#include "platform/gtk/web/download_job.h"

#include <glib/gstdio.h>

#include "frame/texts.h"
#include "platform/gtk/gbk.h"
#include "platform/gtk/web/object_lifetimes.h"
#include "platform/gtk/web/web_rules.h"

namespace musicbox::gtk {
namespace {

std::string FolderForDownloads() {
    // GLib gives null when the user has no download folder configured; the home folder then stands
    // in.
    const char* folder = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
    return folder != nullptr ? folder : g_get_home_dir();
}

}  // namespace

// The job holds its own reference, so download_ stays valid until the destructor lets it go. The
// handlers get a bare pointer to the job, which is why the destructor has to disconnect them.
DownloadJob::DownloadJob(WebKitDownload* download, Parent parent, Ended ended)
    : parent_(std::move(parent)),
      ended_(std::move(ended)),
      download_(WEBKIT_DOWNLOAD(g_object_ref(download))) {
    g_signal_connect(download, "decide-destination", G_CALLBACK(OnDecideDestination), this);
    g_signal_connect(download, "received-data", G_CALLBACK(OnProgress), this);
    g_signal_connect(download, "failed", G_CALLBACK(OnFailed), this);
    g_signal_connect(download, "finished", G_CALLBACK(OnFinished), this);
}

DownloadJob::~DownloadJob() {
    // Before the cancel below, whose failure and finish signals would otherwise reach a job that
    // is being destroyed.
    g_signal_handlers_disconnect_by_data(download_, this);
    if (!finished_) {
        // Ends with the program: nothing is said, and what was written goes.
        webkit_download_cancel(download_);
        // Makes the removal below cover a transfer cut off here as well as one that the engine
        // reported as failed.
        failed_ = true;
    }
    // file_ is empty until a place has been chosen, and then there is nothing to remove.
    if (failed_ && !file_.empty()) g_remove(file_.c_str());
    if (window_ != nullptr) {
        g_signal_handlers_disconnect_by_data(cancel_, this);
        g_signal_handlers_disconnect_by_data(window_, this);
        gtk_widget_destroy(window_);
    }
    // The engine, or the save dialog, may still be inside the signal that brought us here:
    // they are let go of once it has returned.
    if (chooser_ != nullptr) {
        g_signal_handlers_disconnect_by_data(chooser_, this);
        gtk_native_dialog_hide(GTK_NATIVE_DIALOG(chooser_));
        ReleaseWhenIdle(chooser_);
    }
    ReleaseWhenIdle(download_);
}

// The engine holds the transfer until a place is chosen: nothing is written before.
gboolean DownloadJob::OnDecideDestination(WebKitDownload*, gchar* suggested, gpointer self) {
    auto* job = static_cast<DownloadJob*>(self);
    // The dialog outlives this call: the answer comes later to OnSaveChosen, and chooser_ keeps
    // the dialog until the destructor.
    job->chooser_ = gtk_file_chooser_native_new(
        ToUtf8(SaveAsTitle).c_str(), job->parent_(), GTK_FILE_CHOOSER_ACTION_SAVE,
        ToUtf8(SaveText).c_str(), ToUtf8(CancelText).c_str());
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(job->chooser_);
    gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
    gtk_file_chooser_set_current_folder(chooser, FolderForDownloads().c_str());
    gtk_file_chooser_set_current_name(chooser, PlainFileName(suggested).c_str());
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(job->chooser_), TRUE);
    g_signal_connect(job->chooser_, "response", G_CALLBACK(OnSaveChosen), job);
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(job->chooser_));
    return TRUE;
}

void DownloadJob::OnSaveChosen(GtkNativeDialog* dialog, gint response, gpointer self) {
    auto* job = static_cast<DownloadJob*>(self);
    gchar* file = response == GTK_RESPONSE_ACCEPT
                      ? gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog))
                      : nullptr;
    // Dismissing the dialog ends here too, with file_ still empty and no progress window made.
    if (file == nullptr) return job->Cancel();
    gchar* uri = g_filename_to_uri(file, nullptr, nullptr);
    // Kept for the later steps: the progress window and the closing message show it, and the
    // destructor removes it after a failure.
    job->file_ = file;
    // The dialog has asked before a file is overwritten.
    webkit_download_set_allow_overwrite(job->download_, TRUE);
    webkit_download_set_destination(job->download_, uri);
    g_free(uri);
    g_free(file);
    job->ShowProgress();
}

void DownloadJob::ShowProgress() {
    // A dialog of the window, in the desktop's dialog colours.
    window_ = gtk_dialog_new();
    GtkWindow* window = GTK_WINDOW(window_);
    gtk_window_set_title(window, ToUtf8(DownloadingTitle).c_str());
    // The parent is asked for anew at each use, and there may be none.
    if (GtkWindow* parent = parent_()) gtk_window_set_transient_for(window, parent);
    gtk_window_set_resizable(window, FALSE);
    gtk_window_set_default_size(window, 360, -1);
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 8);
    gtk_container_set_border_width(GTK_CONTAINER(box), 12);
    // A file name need not be UTF-8, which the label requires; this gives a form fit to show.
    gchar* name = g_filename_display_basename(file_.c_str());
    GtkWidget* label = gtk_label_new(name);
    g_free(name);
    // Cutting the middle keeps both the start of a long name and its extension in sight.
    gtk_label_set_ellipsize(GTK_LABEL(label), PANGO_ELLIPSIZE_MIDDLE);
    progress_ = gtk_progress_bar_new();
    gtk_progress_bar_set_show_text(GTK_PROGRESS_BAR(progress_), TRUE);
    cancel_ = gtk_button_new_with_label(ToUtf8(CancelText).c_str());
    // Closing the window is a Cancel too.
    g_signal_connect(cancel_, "clicked", G_CALLBACK(+[](GtkButton*, gpointer self) {
                         static_cast<DownloadJob*>(self)->Cancel();
                     }),
                     this);
    g_signal_connect(window_, "delete-event",
                     G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer self) -> gboolean {
                         static_cast<DownloadJob*>(self)->Cancel();
                         // TRUE keeps GTK from destroying the window, so window_, cancel_ and
                         // progress_ stay valid until the destructor.
                         return TRUE;
                     }),
                     this);
    gtk_box_pack_start(GTK_BOX(box), label, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(box), progress_, FALSE, FALSE, 0);
    gtk_box_pack_end(GTK_BOX(box), cancel_, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(gtk_dialog_get_content_area(GTK_DIALOG(window_))), box, TRUE, TRUE,
                       0);
    gtk_widget_show_all(window_);
}

void DownloadJob::Cancel() {
    // Set before the engine is told, so that OnFinished can tell the user's own cancel from a real
    // failure. The job itself stays until that signal comes.
    cancelled_ = true;
    webkit_download_cancel(download_);
}

void DownloadJob::OnProgress(WebKitDownload* download, guint64, gpointer self) {
    auto* job = static_cast<DownloadJob*>(self);
    // Data may be reported before a place is chosen, while there is no bar yet.
    if (job->progress_ == nullptr) return;
    // The text is the amount received so far in decimal units, so 1500000 bytes read as 1.5 MB;
    // the bar's fraction is the engine's own estimate.
    gchar* size = g_format_size(webkit_download_get_received_data_length(download));
    gtk_progress_bar_set_fraction(GTK_PROGRESS_BAR(job->progress_),
                                  webkit_download_get_estimated_progress(download));
    gtk_progress_bar_set_text(GTK_PROGRESS_BAR(job->progress_), size);
    g_free(size);
}

void DownloadJob::OnFailed(WebKitDownload*, GError*, gpointer self) {
    // Only noted: the message and the end wait for OnFinished.
    static_cast<DownloadJob*>(self)->failed_ = true;
}

// The engine's last word, after a failure too.
void DownloadJob::OnFinished(WebKitDownload*, gpointer self) {
    auto* job = static_cast<DownloadJob*>(self);
    // From here on the destructor no longer cancels the transfer.
    job->finished_ = true;
    // A cancelled download has both failed_ and cancelled_ set, so it takes neither branch and
    // ends without a message.
    if (!job->failed_ && !job->file_.empty()) {
        gchar* shown = g_filename_display_name(job->file_.c_str());
        job->Tell(GTK_MESSAGE_INFO, ToUtf8(DownloadedText), ToUtf8(SavedToText) + shown);
        g_free(shown);
    } else if (job->failed_ && !job->cancelled_) {
        job->Tell(GTK_MESSAGE_ERROR, ToUtf8(DownloadFailedText), std::string());
    }
    // Last, because the owner may destroy the job from this call; nothing may touch job after it.
    TellOwner(job->ended_, *job);
}

// A message about something that has happened, above the window; it goes when answered.
void DownloadJob::Tell(GtkMessageType type, const std::string& text, const std::string& detail) {
    // The dialog holds no pointer to the job, so it can stay up after the job has gone. Texts pass
    // through "%s", so that a percent sign in a file name such as "100%.mp3" is shown as it is and
    // not read as a format.
    GtkWidget* dialog = gtk_message_dialog_new(parent_(), GTK_DIALOG_DESTROY_WITH_PARENT, type,
                                               GTK_BUTTONS_OK, "%s", text.c_str());
    if (!detail.empty())
        gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s", detail.c_str());
    gtk_window_set_title(GTK_WINDOW(dialog), text.c_str());
    g_signal_connect(dialog, "response", G_CALLBACK(gtk_widget_destroy), nullptr);
    gtk_widget_show(dialog);
}

}  // namespace musicbox::gtk
