// One download: the engine's object, the save dialog, then the small window that shows its
// progress, and the file it writes. The user hears how it ended, except after their own
// Cancel; a download that did not end whole leaves nothing behind.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <string>

namespace musicbox::gtk {

class DownloadJob {
public:
    // The window its dialogs belong to (null when the window has gone).
    using Parent = std::function<GtkWindow*()>;
    // Told once the download has ended; the owner may destroy the job from it.
    using Ended = std::function<void(DownloadJob&)>;

    DownloadJob(WebKitDownload* download, Parent parent, Ended ended);
    // A download still running is cancelled, its partial file removed, silently.
    ~DownloadJob();
    DownloadJob(const DownloadJob&) = delete;
    DownloadJob& operator=(const DownloadJob&) = delete;

private:
    static gboolean OnDecideDestination(WebKitDownload*, gchar* suggested, gpointer self);
    static void OnSaveChosen(GtkNativeDialog*, gint response, gpointer self);
    static void OnProgress(WebKitDownload*, guint64, gpointer self);
    static void OnFailed(WebKitDownload*, GError*, gpointer self);
    static void OnFinished(WebKitDownload*, gpointer self);
    void ShowProgress();
    void Cancel();
    void Tell(GtkMessageType type, const std::string& text, const std::string& detail);

    Parent parent_;
    Ended ended_;
    WebKitDownload* download_;
    GtkFileChooserNative* chooser_ = nullptr;
    GtkWidget* window_ = nullptr;  // name, progress and Cancel
    GtkWidget* progress_ = nullptr;
    GtkWidget* cancel_ = nullptr;
    std::string file_;        // where it is written, once the user has chosen
    bool finished_ = false;   // the engine has said its last
    bool failed_ = false;     // failed or cancelled
    bool cancelled_ = false;  // by the user
};

}  // namespace musicbox::gtk
