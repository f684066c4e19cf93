#pragma once
// How wide a list's column of report details must be for a person to read
// what was found in a file.
#include <gtk/gtk.h>

namespace pel {

// The room, in pixels of the view's font, that a threat's description with
// a name of 30 characters takes whole, behind the threat's icon.
int threat_details_width(GtkWidget* view);

} // namespace pel
