#pragma once
#include <string>
#include <vector>

namespace pel {

// Splits the paths, keeping their order, into those that exist and those
// that do not. Symbolic links are followed: a dangling link is absent.
void split_absent_paths(const std::vector<std::string>& paths, std::vector<std::string>& existing,
                        std::vector<std::string>& absent);

} // namespace pel
