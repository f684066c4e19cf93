#pragma once
// The list of entries a question of the Quarantine page names, however long
// (thousands of names, names of hundreds of characters), in a box that must
// stay whole on the screen with its buttons: one name a row of a list that
// scrolls, each wrapped wherever it must and without hyphens (a hyphen would
// read as part of a name). The box is sized and placed here, before it is
// shown, within the work area of the monitor where the pointer is, as root's
// question is (desktop/question_fit.h): the names wrap at about eighty
// characters, fewer on a narrow screen, and the list is as tall as its rows,
// or as tall as the work area leaves beside the box's other widgets, and
// scrolls the rest. A list rather than a label: a label lays out every line
// of its text before it is shown, seconds for thousands of names; the list
// lays out the rows it shows. GTK thread only.
#include <string>

#include <gtk/gtk.h>

namespace pel {

// Puts the names (one a line, as shown) into `box` at `position`, a child of
// the dialog, and fits the dialog to the work area.
void show_question_list(GtkWindow* dialog, GtkBox* box, gint position, const std::string& names);

} // namespace pel
