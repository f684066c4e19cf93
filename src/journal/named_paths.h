#pragma once
// A list of paths as a journal record names it: the first few, joined by
// ", ", then how many more there are. A record is one line of the journal
// window and of its file; a pick of a hundred thousand files must not make
// it megabytes long.
#include <cstddef>
#include <string>
#include <vector>

namespace pel {

// How many paths a record names.
const std::size_t named_paths_max = 10;

// "a, b, c" for three paths, each as display_path shows it (a record is
// read as text: two files must not be named in the same words, nor a name
// break the record's line); past named_paths_max, the first of them
// followed by " and N more" (translated).
std::string named_paths(const std::vector<std::string>& paths);
// The same for a list of `count` paths that begins with `first`, without
// the list itself at hand.
std::string named_paths(const std::vector<std::string>& first, std::size_t count);

} // namespace pel
