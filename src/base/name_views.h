#pragma once
// Outside names and texts (paths, a server's name, threat names, journal
// records) shown in labels and list cells: through display_name, shortened
// or wrapped by the widget where they are long, and whole in the tooltip.
// GTK's own tooltip wraps only between words, so a long name without
// spaces (a host name, a file name) would make it wider than the screen:
// these tooltips break such a name wherever they must. GTK thread only.
#include <string>

#include <gtk/gtk.h>

namespace pel_utils {

// The label shows the name through display_name; its tooltip holds the
// whole of it (none for an empty name). How the label shortens or wraps a
// long name is the label's own setting.
void set_label_name(GtkWidget* label, const std::string& bytes);
// The same for a file's name or path, through display_path.
void set_label_path(GtkWidget* label, const std::string& bytes);

// The widget's tooltip: the text (already fit to show), wrapped wherever it
// must; none for an empty text. A label shows it only while it shortens
// its own text with an ellipsis: shown whole, the text needs no tooltip.
void set_whole_tooltip(GtkWidget* widget, const std::string& text);

// The label wraps a long text wherever it must, without hyphens, as long
// names have no room between words to break at.
void wrap_anywhere(GtkWidget* label);

// The text renderer shows the model column's string through display_name;
// the view's tooltip over a cell of the column shows its whole text where
// the cell has no room for it. The column is already in its view; the store
// keeps the bytes.
void show_names(GtkTreeViewColumn* column, GtkCellRenderer* renderer, int model_column);
// The same for a column of files' names or paths, through display_path.
void show_paths(GtkTreeViewColumn* column, GtkCellRenderer* renderer, int model_column);

} // namespace pel_utils
