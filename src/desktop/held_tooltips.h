#pragma once
// No tooltip of the program's over a question that must be read whole: a
// list's tooltip shows a long path wrapped over many lines, and stays up
// while the pointer rests where it was, above every window, the question's
// too. While tooltips are held, the one on the screen is hidden, a tooltip
// already due (its delay running) is hidden as it comes up, and no new one
// starts; released, tooltips are as the desktop's settings say again.
// GTK thread only.
#include <gtk/gtk.h>

namespace pel {

// Holds the tooltips of the screen's windows; holding twice is holding.
void hold_tooltips(GdkScreen* screen);
// Lets them be shown again; nothing when they are not held.
void release_tooltips();

} // namespace pel
