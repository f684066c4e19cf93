#pragma once
// Where a file chooser opens. Left to itself, GTK opens a chooser on its
// list of recently used files, which is no folder: a path typed into the
// location field there is completed against nothing, loses its beginning
// and makes GTK log criticals. Every chooser of the program is therefore set
// on a real folder before it is shown. GTK thread only for the chooser.
#include <string>

#include <gtk/gtk.h>

namespace pel_utils {

// The nearest existing folder above `path`, starting with the folder that
// would hold it; "" when there is none or the path is not absolute.
std::string existing_folder_above(const std::string& path);

// The folder a chooser for `path` opens at: existing_folder_above(path),
// else the user's home folder (so also for an empty path).
std::string chooser_folder(const std::string& path);

// Sets the chooser's (a dialog's or a button's) current folder to
// chooser_folder(path).
void open_chooser_near(GtkFileChooser* chooser, const std::string& path);

} // namespace pel_utils
