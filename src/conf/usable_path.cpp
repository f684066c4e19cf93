#include "conf/usable_path.h"

#include <climits>

namespace pel {

std::string last_name(const std::string& path) { return path.substr(path.rfind('/') + 1); }

bool usable_file_path(const std::string& path) {
    // PATH_MAX counts the terminating zero; a longer path, or a longer name
    // in it, fails every call with ENAMETOOLONG.
    // The system is handed the path up to its first zero byte.
    if (path.empty() || path[0] != '/' || path.size() >= PATH_MAX || path.find('\0') != std::string::npos)
        return false;
    for (std::string::size_type start = 1; start <= path.size();) {
        std::string::size_type end = path.find('/', start);
        if (end == std::string::npos)
            end = path.size();
        if (end - start > NAME_MAX)
            return false;
        start = end + 1;
    }
    const std::string name = last_name(path);
    return !name.empty() && name != "." && name != "..";
}

} // namespace pel
