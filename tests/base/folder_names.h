#pragma once
// The names in a folder, sorted; none for a folder that is not there.
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace kavex_test {

inline std::vector<std::string> names_in(const std::string& dir) {
    std::vector<std::string> names;
    if (!std::filesystem::exists(dir))
        return names;
    for (const auto& e : std::filesystem::directory_iterator(dir))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace kavex_test
