#include "tray/tray.h"

#include <cassert>

#include "frame/texts.h"
#include "resources/program_icon.h"

namespace musicbox {

using enum ControlId;
using enum PropertyId;

const Bytes& TrayIconImage() { return ProgramIconFile(); }

void InstallTrayIcon(Host& host) { host.SetTrayIcon(MainWindow, TrayIconImage(), ProductTitle); }

// A click shows the window and then restores it (Host::BringBack): after the minimise
// button the window comes back where it was.
void HandleTrayEvent(Host& host, int code) {
    if (code == TrayClick || code == TrayDoubleClick) host.BringBack(MainWindow);
    if (code == TrayRightClick) host.PopupMenu(MainWindow, TrayMenu);
}

void ExitFromMenu(Host& host) { host.DestroyControl(MainWindow); }

void ReleaseTrayIcon(Host& host) { host.RemoveTrayIcon(MainWindow); }

void OpenMenuItemPage(Host& host, ControlId item) {
    for (const MenuItem& row : TrayMenuItems()) {
        if (row.id == item) return host.OpenUrl(host.VendorUrl(row.path));
    }
    assert(false && "not an item of the tray menu");
}

}  // namespace musicbox
