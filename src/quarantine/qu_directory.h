#pragma once
// The quarantine folder itself: it tells which files were found infected
// and where they lay, so nobody but its owner may even list it.
#include <string>

namespace pel {

// Creates the folder (one level) with mode 0700, or makes an existing
// folder of this user 0700; a link in its place is left as it is. Throws
// boost::system::system_error when the folder cannot be created.
void make_quarantine_dir(const std::string& dir);

} // namespace pel
