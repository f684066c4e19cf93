/*
 * The constructor writes the content to path plus ".tmp." and six random characters, with the
 * given mode, synced and closed; put_in_place renames it over path and syncs the folder, and the
 * destructor removes one never renamed. is_aside_name recognizes such leftover names. Failures
 * throw system_error with errno.
 */
#include "base/file_aside.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include <boost/system/system_error.hpp>

namespace pel_utils {

namespace {

// mkostemp puts six letters or digits in place of the X's.
const char* const aside_suffix = ".tmp.";
// is_aside_name checks exactly this many characters after the suffix, so it must match the X's.
const std::string::size_type aside_random_length = 6;

[[noreturn]] void fail(int err, const std::string& what) {
    throw boost::system::system_error(err, boost::system::generic_category(), what);
}

// The folder to sync after a rename: "a/b" gives "a", "/b" gives "/", "b" gives ".".
std::string directory_of(const std::string& path) {
    const std::string::size_type slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

} // namespace

file_aside_t::file_aside_t(const std::string& path, const std::string& content, mode_t mode) : path_(path) {
    // Found now, not once other files of the same store are in place.
    struct stat st;
    if (::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
        fail(EISDIR, "cannot replace " + path);

    std::vector<char> tmpl(path.begin(), path.end());
    const std::string suffix = std::string(aside_suffix) + std::string(aside_random_length, 'X');
    tmpl.insert(tmpl.end(), suffix.begin(), suffix.end());
    tmpl.push_back('\0');

    // For "/etc/x" the template is "/etc/x.tmp.XXXXXX"; mkostemp creates it exclusively with mode
    // 0600, so fchmod below sets the requested mode.
    const int fd = mkostemp(tmpl.data(), O_CLOEXEC);
    if (fd < 0)
        fail(errno, "cannot create temporary file for " + path);
    const std::string tmp(tmpl.data());

    // errno is saved before close and unlink can change it; fail throws, so temporary_ stays empty
    // and the destructor removes nothing.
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
    // write may store fewer bytes than asked; the loop continues where it stopped and retries on
    // EINTR.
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
    temporary_ = tmp;
}

file_aside_t::~file_aside_t() {
    if (!temporary_.empty())
        unlink(temporary_.c_str());
}

void file_aside_t::put_in_place() {
    // On failure the temporary file is removed and temporary_ cleared before throwing, so path
    // keeps its old content.
    if (rename(temporary_.c_str(), path_.c_str()) != 0) {
        const int err = errno;
        const std::string tmp = temporary_;
        unlink(tmp.c_str());
        temporary_.clear();
        fail(err, "cannot rename " + tmp + " to " + path_);
    }
    temporary_.clear();
    // The rename itself must reach the disk too.
    const int dir = open(directory_of(path_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        fsync(dir);
        close(dir);
    }
}

// For file_name "conf", "conf.tmp.a1B2c3" matches; "conf.tmp.a1B2" and "conf.tmp.a1-2c3" do not.
bool is_aside_name(const std::string& name, const std::string& file_name) {
    const std::string stem = file_name + aside_suffix;
    if (name.size() != stem.size() + aside_random_length || name.compare(0, stem.size(), stem) != 0)
        return false;
    for (std::string::size_type i = stem.size(); i < name.size(); ++i) {
        const char c = name[i];
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')))
            return false;
    }
    return true;
}

} // namespace pel_utils
