#pragma once
// Names of our own in a folder, hidden and hard to guess, for a new file
// before it takes its place and for a file on its way out.
#include <string>

#include "fileact/unique_fd.h"

namespace fileact {

// ".kavex-pel." and twelve random letters and digits.
std::string private_name();
// Whether `name` is one such name.
bool is_private_name(const std::string& name);
// A new empty file of mode 0600 at a private name of `folder`, made there
// exclusively (never through a link); `name` gets its name. Throws
// act_failure_t (step create).
unique_fd_t create_private_file(int folder, std::string& name);
// An empty file of mode 0600 made exclusively at `name` of `folder`.
unique_fd_t create_exclusive(int folder, const std::string& name);

} // namespace fileact
