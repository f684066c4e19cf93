#pragma once
// A new file that root's program writes in a folder and names there only
// once it is whole: made without a name where the file system allows it
// (O_TMPFILE), or else at a private name of the folder, told first and made
// exclusively; then given its name, never over anything.
#include <functional>
#include <string>

#include "fileact/file_identity.h"
#include "fileact/unique_fd.h"

namespace fileact {

struct new_file_t {
    unique_fd_t fd;
    // The name it is written under; empty while it has none.
    std::string part;
};

// Throws act_failure_t (create). Where the folder refuses unnamed files, the
// file is made at a new private name, told to `before_part` before it is
// made, or at `name` itself without that hook.
new_file_t create_new_file(int folder, const std::string& name,
                           const std::function<void(const std::string&)>& before_part);

// Gives the whole new file `made` the name `name` of the folder, never over
// anything: linked through its descriptor (root may link any), or where the
// file system has no links its private name renamed without replacing and
// looked at; a private name then goes while it still holds the file. Throws
// act_failure_t: interfered when the name is taken (nothing there changes),
// create or rename otherwise.
void name_new_file(const new_file_t& file, int folder, const std::string& name, const file_identity_t& made);

// The private name of a new file that never got its name goes, while it
// still holds the file; nothing else at it is touched.
void drop_part(const new_file_t& file, int folder);

} // namespace fileact
