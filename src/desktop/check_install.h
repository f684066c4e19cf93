#pragma once
#include <string>
#include <vector>

namespace pel {

// The files of the suite under the installation directory `bin_dir` that
// are missing (a directory in a file's place counts as missing), in a fixed
// order.
std::vector<std::string> missing_install_files(const std::string& bin_dir);

// The warning about those files.
std::string install_warning_text(const std::vector<std::string>& missing);

// Warns the user, in one modal dialog, of every missing file; start-up goes
// on either way. GTK thread, after gtk_init.
void check_install();

} // namespace pel
