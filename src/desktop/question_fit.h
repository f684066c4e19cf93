#pragma once
// A question whose text may be of any length (a path of thousands of
// characters) inside a dialog that must stay whole on the screen: the text
// is a wrapping label in a scrolled window, and the dialog is sized and
// placed here, before it is shown, within the work area of the monitor
// where the pointer is. The label wraps at about eighty characters, fewer
// on a narrow screen; the scrolled window is as tall as the text, or as
// tall as the work area leaves beside the dialog's other widgets (its
// choices and buttons), and scrolls the rest; the dialog is centred in the
// work area. GTK thread only.
#include <gtk/gtk.h>

namespace pel {

// `scrolled` holds a viewport that holds `label`, the dialog's text, set
// already, in an alignment that pads it. The label has no padding of its
// own (GTK 2 wraps a label at its requested width and draws it past that
// width by its padding), nor has the viewport a border (GTK 2's viewport
// asks for room for one side of it only).
void fit_question(GtkWindow* dialog, GtkWidget* scrolled, GtkLabel* label);

} // namespace pel
