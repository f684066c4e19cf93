/*
 * Finds the folder a file chooser opens at and sets it, walking up from a path to the first folder
 * that exists, else falling back to the home folder.
 */
#include "base/chooser_folder.h"

#include <exception>

#include "base/fs.h"
#include "base/path_utils.h"
#include "base/values.h"

namespace pel_utils {

std::string existing_folder_above(const std::string& path) {
    if (path.empty() || path[0] != '/')
        return "";
    std::string folder = dir_name(path);
    // A folder whose check throws counts as absent; the walk ends once the root has been tried.
    for (;;) {
        try {
            if (fs::directory_exists(folder))
                return folder;
        } catch (const std::exception&) {
            // Not searchable: look further up.
        }
        if (folder == "/")
            return "";
        folder = dir_name(folder);
    }
}

std::string chooser_folder(const std::string& path) {
    const std::string above = existing_folder_above(path);
    if (!above.empty())
        return above;
    const std::string home = pel::values::home();
    // An empty configured home falls back to GLib's home folder.
    return home.empty() ? g_get_home_dir() : home;
}

void open_chooser_near(GtkFileChooser* chooser, const std::string& path) {
    gtk_file_chooser_set_current_folder(chooser, chooser_folder(path).c_str());
}

} // namespace pel_utils
