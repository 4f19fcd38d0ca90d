// Compiles: a room sees its own headers (the walls' check is a real compile).
#include "platform/gtk/tray/tray_icon.h"
