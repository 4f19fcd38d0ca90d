// The engine's session, shared by both panes as the tabs of a browser share one, so that
// what the user did in one is known to the other: cookies (SQLite), local storage and
// cache kept between runs in the program's XDG data and cache folders, the web processes'
// memory limit, the downloads in flight, and where the panes' new windows go.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/gtk/web/memory_watch.h"

namespace musicbox::gtk {

class DownloadJob;

class WebSession {
public:
    // The window that the session's dialogs belong to (null when there is none), and the
    // desktop's handler for an address.
    using Parent = std::function<GtkWindow*()>;
    using Open = std::function<void(const std::string& url)>;

    WebSession(Parent parent, Open open);
    // Downloads still running end with it, their partial files removed.
    ~WebSession();
    WebSession(const WebSession&) = delete;
    WebSession& operator=(const WebSession&) = delete;

    // Made with the first pane that asks for it.
    WebKitWebContext* Context();
    // The window that the panes' dialogs belong to (null when there is none).
    GtkWindow* Window() const { return parent_(); }
    // A page's new window: a web address goes to the default browser and a mail address to
    // the mail program, as they stand: the program never asks for them itself, so that a
    // one-time address (a download, a sign-in) still works in the browser. Anything else is
    // refused. A redirect to a local file or another program's scheme is the browser's to
    // refuse, as it does for any page.
    void OpenNewWindow(const char* address);
    // A pane's view, from when it is made until it goes: its web process's memory is looked
    // after (memory_watch.h).
    void Watch(WebKitWebView* view) { memory_.Watch(view); }
    void Unwatch(WebKitWebView* view) { memory_.Unwatch(view); }

private:
    static void OnDownloadStarted(WebKitWebContext*, WebKitDownload*, gpointer self);

    Parent parent_;
    Open open_;
    WebKitWebContext* context_ = nullptr;
    std::vector<std::unique_ptr<DownloadJob>> downloads_;
    MemoryWatch memory_;
};

}  // namespace musicbox::gtk
