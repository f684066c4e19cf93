/*
 * Sorts each path by whether stat succeeds on it, appending to both output lists without clearing
 * them first.
 */
#include "scanner/split_absent_paths.h"

#include <sys/stat.h>

namespace pel {

void split_absent_paths(const std::vector<std::string>& paths, std::vector<std::string>& existing,
                        std::vector<std::string>& absent) {
    for (const std::string& path : paths) {
        struct stat st;
        // Any stat failure counts as absent, a denied search included.
        if (::stat(path.c_str(), &st) == 0)
            existing.push_back(path);
        else
            absent.push_back(path);
    }
}

} // namespace pel
