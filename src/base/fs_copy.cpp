#include "base/fs.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <memory>

#include <boost/filesystem/operations.hpp>
#include <boost/filesystem/path.hpp>

#include "base/fs_error.h"
#include "base/path_utils.h"

namespace fs {

namespace {

class fd_holder_t {
public:
    explicit fd_holder_t(int fd) : fd_(fd) {}
    ~fd_holder_t() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    fd_holder_t(const fd_holder_t&) = delete;
    fd_holder_t& operator=(const fd_holder_t&) = delete;
    int get() const { return fd_; }
    int release() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }

private:
    int fd_;
};

bool write_all(int fd, const char* p, size_t n) {
    while (n > 0) {
        const ssize_t w = ::write(fd, p, n);
        if (w < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        p += w;
        n -= static_cast<size_t>(w);
    }
    return true;
}

// Copies the contents; false with errno set on failure.
bool copy_contents(int in, int out) {
    char buf[65536];
    for (;;) {
        const ssize_t r = ::read(in, buf, sizeof buf);
        if (r < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (r == 0)
            return true;
        if (!write_all(out, buf, static_cast<size_t>(r)))
            return false;
    }
}

// Both names denote the same directory entry ("a" and "./a"), so removing
// one would remove the other.
bool same_entry(const std::string& a, const std::string& b) {
    const std::string da = pel_utils::realpath(pel_utils::dir_name(a));
    const std::string db = pel_utils::realpath(pel_utils::dir_name(b));
    return !da.empty() && da == db && pel_utils::base_name(a) == pel_utils::base_name(b);
}

} // namespace

std::string get_new_filename(const std::string& file, const std::string& dir) {
    try {
        return (boost::filesystem::path(dir) / boost::filesystem::path(file).filename()).string();
    } catch (const boost::system::system_error& e) {
        throw_system_error(e.code().value(), file);
    }
}

void copy_file(const std::string& from, const std::string& to) {
    fd_holder_t in(::open(from.c_str(), O_RDONLY | O_CLOEXEC));
    if (in.get() < 0)
        throw_system_error(errno, from);
    struct stat st;
    if (::fstat(in.get(), &st) != 0)
        throw_system_error(errno, from);
    if (!S_ISREG(st.st_mode))
        throw_system_error(S_ISDIR(st.st_mode) ? EISDIR : EINVAL, from);

    // O_EXCL: the copy never replaces anything, not even through a link.
    fd_holder_t out(::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, st.st_mode & 07777));
    if (out.get() < 0)
        throw_system_error(errno, from);
    // A half-written copy is ours to remove: it would otherwise block the
    // next attempt and pass for the whole file.
    if (!copy_contents(in.get(), out.get()) || ::fchmod(out.get(), st.st_mode & 07777) != 0 ||
        ::fsync(out.get()) != 0 || ::close(out.release()) != 0) {
        const int err = errno;
        ::unlink(to.c_str());
        throw_system_error(err, from);
    }
}

void move_file(const std::string& from, const std::string& to) {
    if (::rename(from.c_str(), to.c_str()) != 0) {
        if (errno != EXDEV)
            throw_system_error(errno, from);
        copy_file(from, to);
    } else if (same_entry(from, to)) {
        return; // moved onto itself: nothing to remove
    }
    if (file_or_link_exists(from)) {
        boost::system::error_code ec;
        boost::filesystem::remove_all(from, ec);
        if (ec)
            throw_system_error(ec.value(), from);
    }
}

} // namespace fs
