// What the web objects (the session, its panes, downloads, dialogs and new windows) share.
#pragma once

#include <glib-object.h>

#include <memory>
#include <utility>
#include <vector>

namespace musicbox::gtk {

// Drops our reference once the running signal has returned: the engine, or a dialog, may
// still be inside the signal that brought us here.
inline void ReleaseWhenIdle(gpointer object) {
    g_idle_add_full(
        G_PRIORITY_DEFAULT_IDLE, +[](gpointer) { return G_SOURCE_REMOVE; }, object, g_object_unref);
}

// Destroys one of an owner's objects.
template <typename T>
void Erase(std::vector<std::unique_ptr<T>>& objects, T& object) {
    std::erase_if(objects, [&](const std::unique_ptr<T>& each) { return each.get() == &object; });
}

// Tells an object's owner that the object has ended. The owner may destroy the object from
// the handler, and with it the handler that the object holds: the call runs on a copy.
template <typename Handler, typename... Arguments>
void TellOwner(const Handler& handler, Arguments&&... arguments) {
    const Handler copy = handler;
    copy(std::forward<Arguments>(arguments)...);
}

}  // namespace musicbox::gtk
