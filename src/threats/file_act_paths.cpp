#include "threats/file_act_paths.h"

#include <fcntl.h>
#include <libintl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>

#include "base/errno_text.h"
#include "base/path_utils.h"
#include "base/pel_error.h"
#include "base/values.h"
#include "fileact/private_name.h"
#include "threats/own_folder.h"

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
    const std::string pattern = reachable_tmp_dir() + "/" + prefix + "XXXXXX";
    const own_folder_t tmp = own_folder_t::tmp();
    if (!tmp.valid())
        throw pel::pel_error_t("", std::string(gettext("cannot create temporary file")) + ": " + pattern);
    for (int tries = 0;; ++tries) {
        const std::string random = fileact::private_name();
        const std::string name = prefix + random.substr(random.size() - 6);
        // Made exclusively in the folder itself, and given up at once: only
        // the name is wanted, and what takes it makes it exclusively.
        const int fd = ::openat(tmp.fd(), name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) {
            ::close(fd);
            ::unlinkat(tmp.fd(), name.c_str(), 0);
            return tmp.path_of(name);
        }
        if (errno != EEXIST || tries == 100)
            throw pel::pel_error_t("", std::string(gettext("cannot create temporary file")) + ": " + pattern + " - " +
                                           pel_utils::errno_text(errno));
    }
}

} // namespace pel_actions
