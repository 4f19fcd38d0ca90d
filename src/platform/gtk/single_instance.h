// One copy of the program at a time, by the session bus's uniqueness as GApplication has
// it: the first start owns the program's application id on the bus; a later start asks
// that copy for its window and ends. Without a session bus every copy runs alone.
//
// Only the registration is GApplication's. The program runs its own loop (gtk_main,
// through the backend), never g_application_run; the running copy's "activate" reaches the
// backend (GtkBackend::OnActivate), which reports it to the host.
#pragma once

#include <gio/gio.h>

#include <string>

namespace musicbox::gtk {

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

// While the running copy's "activate" is emitted: the token that the new start's launcher
// gave it, for the window to come forward with; empty when none came.
std::string ActivationStartupId(GApplication* application);

}  // namespace musicbox::gtk
