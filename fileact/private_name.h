#pragma once
// Names of our own in a folder, hidden and hard to guess, for a new file
// before it takes its place and for a file on its way out.
#include <cstddef>
#include <string>

#include "fileact/unique_fd.h"

namespace fileact {

// ".kavex-pel." and twelve random letters and digits.
std::string private_name();
// Whether `name` is one such name.
bool is_private_name(const std::string& name);
// `prefix` and `letters` random letters and digits: the form of every name
// of ours with a random part, the private names above and the names of the
// per-user temporary folder alike.
std::string random_name(const std::string& prefix, std::size_t letters);
// Whether `name` has that form: the one test of such a name, for the
// program run as root and the person's side alike.
bool is_random_name(const std::string& name, const std::string& prefix, std::size_t letters);
// A new empty file of mode 0600 at a private name of `folder`, made there
// exclusively (never through a link); `name` gets its name. Throws
// act_failure_t (step create).
unique_fd_t create_private_file(int folder, std::string& name);
// An empty file of mode 0600 made exclusively at `name` of `folder`.
unique_fd_t create_exclusive(int folder, const std::string& name);

} // namespace fileact
