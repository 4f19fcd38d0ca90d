// The notification-area icon, its menu, and the maker's pages opened from the menu.
#pragma once

#include "frame/host.h"

namespace musicbox {

// The icon's picture: the program icon as the bytes of a 4286-byte icon file.
const Bytes& TrayIconImage();

void InstallTrayIcon(Host& host);
void HandleTrayEvent(Host& host, int code);
void ExitFromMenu(Host& host);
void ReleaseTrayIcon(Host& host);

// Opens the page of one of the five link items of the tray menu.
void OpenMenuItemPage(Host& host, ControlId item);

}  // namespace musicbox
