#pragma once
// A minimal client of the freedesktop System Tray protocol: a GtkPlug that
// asks the screen's tray manager to dock it, once it is realized and again
// whenever a (new) tray manager announces itself.
#include <gtk/gtk.h>

namespace pel {

// A plug window titled `name`; it docks when realized.
GtkWidget* egg_tray_icon_new(const char* name);

} // namespace pel
