// One copy of the program at a time, by the session bus's uniqueness as GApplication has
// it: the first start owns the program's application id on the bus; a later start asks
// that copy for its window and ends. Without a session bus every copy runs alone.
//
// Only the registration is GApplication's. The program runs its own loop (gtk_main,
// through the backend), never g_application_run; the running copy's "activate" is heard by
// WindowRequests, which hands it to the backend (GtkBackend::Activate).
#pragma once

#include <gio/gio.h>

#include <chrono>
#include <functional>
#include <string>

namespace musicbox::gtk {

// How long a later start pauses before it asks the bus again, after `unanswered` attempts in
// a row that the running copy did not answer (or whose name was changing hands): 100 ms after
// the first, doubling to 2 s. A bus that refuses at once is not asked without end.
std::chrono::milliseconds RegistrationPause(int unanswered);

class SingleInstance {
public:
    // Registers the application id: for the first copy a connection to the bus and one
    // request; a later start waits for the running copy to answer and hands it the launcher's
    // token. Made before GTK opens the display, which takes the token (DESKTOP_STARTUP_ID)
    // out of the environment.
    SingleInstance();
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // Another copy runs and has been asked for its window: this start ends here.
    bool HandedOver() const { return handedOver_; }

private:
    GApplication* application_ = nullptr;
    bool handedOver_ = false;
};

// Another start's request for the window, heard while this lives: `asked` is called with the
// token that the new start's launcher gave it (empty when none came). Nothing is heard where
// this copy registered no application (it runs alone).
class WindowRequests {
public:
    using Asked = std::function<void(const std::string& activationToken)>;
    explicit WindowRequests(Asked asked);
    ~WindowRequests();
    WindowRequests(const WindowRequests&) = delete;
    WindowRequests& operator=(const WindowRequests&) = delete;

private:
    static void OnActivate(GApplication* application, gpointer self);

    Asked asked_;
    GApplication* application_ = nullptr;
};

}  // namespace musicbox::gtk
