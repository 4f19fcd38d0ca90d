// Must not compile: the web room sees nothing of the tray room.
#include "platform/gtk/tray/tray_icon.h"
