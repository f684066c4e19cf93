#pragma once
// The menu of a tree view's selected rows, shown as GTK's own views show
// theirs: at the pointer when a mouse button asked for it, below the row it
// is about when a key did (Menu or Shift+F10, the view's "popup-menu"
// signal), with its first usable item chosen, so that the keys go on in it.
// GTK thread only.
#include <gtk/gtk.h>

namespace pel {

// `button` and `time` are the button event's; button 0 stands for a key.
void popup_tree_menu(GtkTreeView* tree, GtkMenu* menu, unsigned int button, unsigned int time);

// The row a menu asked for from the keyboard is about: the cursor row when
// it is selected, else the first selected row; null when no row is
// selected. Freed with gtk_tree_path_free.
GtkTreePath* row_for_menu(GtkTreeView* tree);

} // namespace pel
