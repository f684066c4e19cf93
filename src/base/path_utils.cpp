/*
 * Wraps libc path calls (dirname, basename, realpath, glob) so they take and return std::string,
 * and picks a free name for a copy by probing with stat. Errors from realpath and glob are logged
 * at debug level rather than thrown; get_filename_for_copy throws on stat failures other than a
 * missing entry.
 */
#include "base/path_utils.h"

#include <glob.h>
#include <libgen.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>

#include "base/fs_error.h"
#include "base/errno_text.h"
#include "log/pel_log.h"

namespace pel_utils {

namespace {

// dirname and basename may change their argument: they get a private copy
// as long as the path itself.
template <typename F>
std::string on_copy(const std::string& path, F f) {
    std::vector<char> buf(path.begin(), path.end());
    // The terminator makes the copy a C string; the vector frees it only after the result has been
    // copied into the returned string.
    buf.push_back('\0');
    return f(buf.data());
}

} // namespace

void extract_filename(const std::string& path, std::string& out) {
    // A trailing slash gives an empty name: "/a/b/" yields "".
    const std::string::size_type slash = path.rfind('/');
    out = slash == std::string::npos ? std::string() : path.substr(slash + 1);
}

std::string dir_name(const std::string& path) {
    return on_copy(path, [](char* p) { return ::dirname(p); });
}

std::string base_name(const std::string& path) {
    // <libgen.h> makes this the POSIX form, which strips trailing slashes.
    return on_copy(path, [](char* p) { return ::basename(p); });
}

std::string realpath(const std::string& path) {
    std::unique_ptr<char, void (*)(void*)> resolved(::realpath(path.c_str(), nullptr), std::free);
    if (!resolved) {
        // Callers report errno after a failure; logging must not change it.
        const int err = errno;
        PEL_LOG(LOG_DEBUG, "bad path: '" << path << "' - " << errno_text(err));
        errno = err;
        return std::string();
    }
    return resolved.get();
}

bool is_vector_contains_path(const std::string& path, const std::vector<std::string>& paths) {
    for (const std::string& p : paths)
        if (p == path)
            return true;
    return false;
}

int glob_err_func(const char* path, int err) {
    PEL_LOG(LOG_DEBUG, "glob_error: " << (path ? path : "") << " - " << errno_text(err));
    // Returning 0 lets glob go on past a directory it cannot read.
    return 0;
}

std::vector<std::string> glob(const std::string& pattern, int flags) {
    glob_t g;
    std::memset(&g, 0, sizeof g);
    ::glob(pattern.c_str(), flags, glob_err_func, &g);
    std::vector<std::string> out;
    for (size_t i = 0; i < g.gl_pathc; ++i)
        if (g.gl_pathv[i])
            out.push_back(g.gl_pathv[i]);
    globfree(&g);
    return out;
}

std::string get_filename_for_copy(const std::string& path) {
    if (path.empty())
        throw std::logic_error("get_filename_for_copy: empty path");
    auto exists = [](const std::string& p) {
        struct stat st;
        if (::stat(p.c_str(), &st) == 0)
            return true;
        // Only a missing entry or a non-directory on the way counts as free; any other stat error
        // is thrown.
        if (errno == ENOENT || errno == ENOTDIR)
            return false;
        fs::throw_system_error(errno, p);
    };
    std::string candidate = path;
    // The number follows the whole name: with "a.txt" and "a.txt(1)" taken, the result is
    // "a.txt(2)".
    for (unsigned n = 1; exists(candidate); ++n) {
        // n reaching 65536 means path and all of path(1) to path(65535) exist.
        if (n > 65535)
            throw std::logic_error("Cannot get filename for copy - too many similar files exists");
        candidate = path + "(" + std::to_string(n) + ")";
    }
    return candidate;
}

} // namespace pel_utils
