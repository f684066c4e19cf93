#pragma once
// Reaching a file's folder from "/" one name at a time without following a
// link, so that no name on the way that another user can change leads the
// action elsewhere: what is opened is a folder that was at each name when
// it was passed, and every later step is made relative to it.
#include <string>

#include "fileact/unique_fd.h"

namespace fileact {

// The folder (opened for use as a place only) and the entry's name in it.
struct folder_entry_t {
    unique_fd_t folder;
    std::string name;
};

// The folder of an absolute path: refuses (act_failure_t, step walk) a
// relative path, an empty, "." or ".." name, a name on the way that is a
// link or no folder, and a path that ends in "/".
folder_entry_t walk_to_entry(const std::string& path);
// The folder an absolute path names itself, reached the same way.
unique_fd_t walk_to_folder(const std::string& path);

} // namespace fileact
