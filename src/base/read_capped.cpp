/*
 * Reads a file into a string without ever holding much more than a size cap the caller chooses.
 * read_file_capped opens the path and leaves the descriptor to fd_t, which closes it on every way
 * out, thrown errors included. It then calls read_open_file_capped, which checks and reads but
 * never closes the descriptor it is given.
 */
#include "base/read_capped.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

#include <boost/system/system_error.hpp>

namespace pel_utils {

namespace {

// Owns one descriptor and closes it when destroyed; a negative value means there is nothing to
// close. Copies are deleted so that the close happens only once.
class fd_t {
public:
    explicit fd_t(int fd) : fd_(fd) {}
    ~fd_t() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    fd_t(const fd_t&) = delete;
    fd_t& operator=(const fd_t&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

[[noreturn]] void too_large(std::size_t cap, const std::string& path) {
    throw std::length_error("file larger than " + std::to_string(cap) + " bytes: " + path);
}

} // namespace

bool read_file_capped(const std::string& path, std::size_t cap, std::string& text) {
    // The string is emptied first, so a false return leaves it empty, as the header promises.
    text.clear();
    fd_t fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0)
        return false;
    read_open_file_capped(fd.get(), cap, path, text);
    return true;
}

void read_open_file_capped(int fd, std::size_t cap, const std::string& path, std::string& text) {
    text.clear();
    // The size the file claims refuses a large file before reading it; the
    // reading itself stops at the cap all the same, since a file may grow.
    struct stat st;
    // Only a regular file's st_size can be trusted; for a pipe or a device, or when fstat fails,
    // the early test is skipped and only the cap on reading applies.
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        if (static_cast<unsigned long long>(st.st_size) > cap)
            too_large(cap, path);
        text.reserve(static_cast<std::size_t>(st.st_size));
    }
    // A file that grows after fstat can push the text past the cap by at most one piece: with a
    // cap of 100, up to 65636 bytes may be held before the check below throws.
    char piece[64 * 1024];
    for (;;) {
        const ssize_t n = ::read(fd, piece, sizeof piece);
        if (n == 0)
            break;
        if (n < 0) {
            // A read interrupted by a signal is retried rather than reported as an error.
            if (errno == EINTR)
                continue;
            const int err = errno;
            // The partly read text is dropped, so the caller never sees a cut-off file.
            text.clear();
            throw boost::system::system_error(err, boost::system::generic_category(), "cannot read " + path);
        }
        text.append(piece, static_cast<std::size_t>(n));
        if (text.size() > cap) {
            text.clear();
            too_large(cap, path);
        }
    }
}

} // namespace pel_utils
