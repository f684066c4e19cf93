#pragma once
// A new file made in a folder without a name (O_TMPFILE), so that a process
// ended while it writes leaves nothing there, and named only once whole.
#include <string>

#include "fileact/unique_fd.h"

namespace fileact {

// A new file of mode 0600 without a name in the folder; an invalid
// descriptor where the file system cannot make one. Throws act_failure_t
// (step create) on any other error.
unique_fd_t create_unnamed(int folder);
// Gives the unnamed file `fd` (or a named one another name) the name `name`
// of the folder, never over anything: through its /proc name (any user), or
// by its descriptor itself (root, where /proc is not mounted). Throws act_failure_t: interfered when
// the name is taken, create otherwise.
void link_unnamed(int fd, int folder, const std::string& name);

} // namespace fileact
