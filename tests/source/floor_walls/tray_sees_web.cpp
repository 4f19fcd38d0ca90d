// Must not compile: the tray room sees nothing of the web room.
#include "platform/gtk/web/web_pane.h"
