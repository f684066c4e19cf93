/*
 * Gives the entry names of one folder, sorted, for the file-action tests.
 */
#include "fileact_fixture.h"

#include <algorithm>
#include <filesystem>

namespace fileact_test {

std::vector<std::string> names_in(const std::string& dir) {
    std::vector<std::string> names;
    // The iterator skips "." and "..", and its order is unspecified.
    for (const auto& e : std::filesystem::directory_iterator(dir))
        names.push_back(e.path().filename().string());
    // Sorting makes the order stable to compare.
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace fileact_test
