#include "threats/file_act_paths.h"

#include <libintl.h>
#include <stdlib.h>
#include <unistd.h>

#include <vector>

#include "base/path_utils.h"
#include "base/pel_error.h"
#include "base/values.h"

namespace pel_actions {

namespace {

std::string resolved(const std::string& dir) {
    char* real = ::realpath(dir.c_str(), nullptr);
    if (!real)
        return dir;
    const std::string out = real;
    ::free(real);
    return out;
}

} // namespace

std::string reachable_path(const std::string& path) {
    const std::string::size_type slash = path.rfind('/');
    if (path.empty() || path[0] != '/' || slash == std::string::npos)
        return path;
    const std::string dir = resolved(slash == 0 ? "/" : path.substr(0, slash));
    return (dir == "/" ? "" : dir) + path.substr(slash);
}

std::string reachable_folder(const std::string& dir) { return resolved(dir); }

std::string reachable_tmp_dir() { return resolved(pel::values::tmp_dir()); }

std::string unused_tmp_name(const char* prefix) {
    const std::string pattern = reachable_tmp_dir() + "/" + prefix + "XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    const int fd = ::mkstemp(name.data());
    if (fd < 0)
        throw pel::pel_error_t("", std::string(gettext("cannot create temporary file")) + ": " + pattern);
    ::close(fd);
    // Only the name is wanted: what takes it makes it exclusively.
    ::unlink(name.data());
    return name.data();
}

} // namespace pel_actions
