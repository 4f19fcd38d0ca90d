// The tray menu published beside the StatusNotifierItem over com.canonical.dbusmenu, through
// libdbusmenu-glib, for panels that draw an item's menu themselves.
//
// libdbusmenu's server takes the shared session connection (g_bus_get) for itself; the item
// therefore publishes itself on that connection too (status_notifier_item.h), so that the
// menu is found on the connection that registered the item. The server is made on the item's
// thread with its context as the thread's default, so that the panels' calls (the layout,
// the properties) are answered there while the user-interface thread is busy. The library
// runs a chosen entry's event from the global default context, the user-interface thread's;
// the choice is handed to the item all the same, which reports it as it reports a click.
#pragma once

#include <string>
#include <vector>

#include "platform/gtk/tray/status_notifier_item.h"

namespace musicbox::gtk {

// The menu with these entries (UTF-8), in order; a choice reaches the item as the entry's
// position. An event for an entry it does not have, or with the wrong arguments, is refused
// with an error and chooses nothing.
ItemMenu DbusMenu(std::vector<std::string> labelsUtf8);

}  // namespace musicbox::gtk
