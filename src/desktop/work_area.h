#pragma once
// The part of the screen a window may take: the monitor where the pointer
// is (where GTK centres a new window), less what the desktop keeps for its
// panels (the window manager's _NET_WORKAREA, where it says).
#include <gtk/gtk.h>

namespace pel {

GdkRectangle work_area_at_pointer(GdkScreen* screen);

} // namespace pel
