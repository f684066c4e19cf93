#include "threats/file_act_paths.h"

#include <stdlib.h>

#include <mutex>

#include "base/path_utils.h"
#include "base/values.h"
#include "threats/held_tmp.h"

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

std::string reachable_home() {
    static std::mutex lock;
    static std::string home;
    static std::string reached;
    const std::string now = pel::values::home();
    const std::lock_guard<std::mutex> hold(lock);
    if (now != home || reached.empty()) {
        home = now;
        reached = resolved(now);
    }
    return reached;
}

std::string reachable_tmp_dir() {
    const std::string home = pel::values::home();
    const std::string tmp = pel::values::tmp_dir();
    // Only the home's own part: what the program names below it stays as
    // it is named.
    if (tmp.compare(0, home.size(), home) != 0)
        return tmp;
    const std::string reached = reachable_home();
    return (reached == "/" ? "" : reached) + tmp.substr(home.size());
}

std::string unused_tmp_name(const char* prefix) {
    // Made exclusively in the folder itself, and given up at once: only the
    // name is wanted, and what takes it makes it exclusively.
    const held_tmp_t made = held_tmp_t::file(prefix);
    made.remove();
    return made.path();
}

} // namespace pel_actions
