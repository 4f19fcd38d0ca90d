#include "platform/gtk/tray/dbus_menu.h"

#include <libdbusmenu-glib/menuitem.h>
#include <libdbusmenu-glib/server.h>

#include <memory>

namespace musicbox::gtk {
namespace {

constexpr char MenuPath[] = "/MenuBar";

// The state of the published menu; only the item's thread makes and drops it.
struct Published {
    std::vector<std::string> labels;
    DbusmenuServer* server = nullptr;
    std::vector<DbusmenuMenuitem*> entries;  // held by the root, in order
    std::function<void(int position)> choose;
};

// An underscore in a label marks a mnemonic; the program's texts mean it as a character.
std::string Label(const std::string& text) {
    std::string label;
    for (char c : text) {
        label += c;
        if (c == '_') label += c;
    }
    return label;
}

void OnActivated(DbusmenuMenuitem* entry, guint, gpointer user) {
    auto* menu = static_cast<Published*>(user);
    for (std::size_t i = 0; i < menu->entries.size(); ++i) {
        if (menu->entries[i] == entry) menu->choose(static_cast<int>(i));
    }
}

void Export(Published& menu, std::function<void(int)> choose) {
    menu.choose = std::move(choose);
    DbusmenuMenuitem* root = dbusmenu_menuitem_new();
    for (std::size_t i = 0; i < menu.labels.size(); ++i) {
        DbusmenuMenuitem* entry = dbusmenu_menuitem_new_with_id(static_cast<gint>(i) + 1);
        dbusmenu_menuitem_property_set(entry, DBUSMENU_MENUITEM_PROP_LABEL,
                                       Label(menu.labels[i]).c_str());
        g_signal_connect(entry, DBUSMENU_MENUITEM_SIGNAL_ITEM_ACTIVATED, G_CALLBACK(OnActivated),
                         &menu);
        dbusmenu_menuitem_child_append(root, entry);
        g_object_unref(entry);
        menu.entries.push_back(entry);
    }
    menu.server = dbusmenu_server_new(MenuPath);
    dbusmenu_server_set_root(menu.server, root);
    g_object_unref(root);
}

// An event the library has queued for later finds its entry disconnected.
void Withdraw(Published& menu) {
    for (DbusmenuMenuitem* entry : menu.entries) g_signal_handlers_disconnect_by_data(entry, &menu);
    menu.entries.clear();
    if (menu.server != nullptr) g_object_unref(menu.server);
    menu.server = nullptr;
}

}  // namespace

ItemMenu DbusMenu(std::vector<std::string> labelsUtf8) {
    auto menu = std::make_shared<Published>();
    menu->labels = std::move(labelsUtf8);
    ItemMenu item;
    item.path = MenuPath;
    item.exportOn = [menu](GDBusConnection*, std::function<void(int)> choose) {
        Export(*menu, std::move(choose));
    };
    item.withdrawFrom = [menu](GDBusConnection*) { Withdraw(*menu); };
    return item;
}

}  // namespace musicbox::gtk
