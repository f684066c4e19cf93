#include "base/safe_write.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include <boost/system/system_error.hpp>

namespace pel_utils {

namespace {

[[noreturn]] void fail(int err, const std::string& what) {
    throw boost::system::system_error(err, boost::system::generic_category(), what);
}

std::string directory_of(const std::string& path) {
    const std::string::size_type slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

} // namespace

void safe_write_file(const std::string& path, const std::string& content, mode_t mode) {
    std::vector<char> tmpl(path.begin(), path.end());
    const std::string suffix = ".tmp.XXXXXX";
    tmpl.insert(tmpl.end(), suffix.begin(), suffix.end());
    tmpl.push_back('\0');

    const int fd = mkostemp(tmpl.data(), O_CLOEXEC);
    if (fd < 0)
        fail(errno, "cannot create temporary file for " + path);
    const std::string tmp(tmpl.data());

    auto abandon = [&](const std::string& what) {
        const int err = errno;
        close(fd);
        unlink(tmp.c_str());
        fail(err, what);
    };

    if (fchmod(fd, mode) != 0)
        abandon("cannot set mode of " + tmp);
    const char* p = content.data();
    size_t left = content.size();
    while (left > 0) {
        const ssize_t n = write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            abandon("cannot write " + tmp);
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
    if (fsync(fd) != 0)
        abandon("cannot sync " + tmp);
    if (close(fd) != 0) {
        const int err = errno;
        unlink(tmp.c_str());
        fail(err, "cannot close " + tmp);
    }
    if (rename(tmp.c_str(), path.c_str()) != 0) {
        const int err = errno;
        unlink(tmp.c_str());
        fail(err, "cannot rename " + tmp + " to " + path);
    }
    // The rename itself must reach the disk too.
    const int dir = open(directory_of(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        fsync(dir);
        close(dir);
    }
}

} // namespace pel_utils
