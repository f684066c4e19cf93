#include "quarantine/qu_whole_copy.h"

#include <fcntl.h>
#include <libintl.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "base/display_name.h"
#include "base/fs_error.h"
#include "fileact/act_failure.h"
#include "fileact/private_name.h"
#include "fileact/unique_fd.h"
#include "fileact/unnamed_file.h"

namespace pel {

namespace {

// Small enough to stay cheap on any machine, large enough that a big file
// takes few calls.
const std::size_t piece_size = 64 * 1024;

bool unnamed_copies = true;

// The copy being written, and the private name it has, if any: dropped
// unless it was named.
struct part_t {
    fileact::unique_fd_t fd;
    int folder = -1;
    std::string private_name;
    bool named = false;

    ~part_t() {
        if (!named && !private_name.empty())
            unlinkat(folder, private_name.c_str(), 0);
    }
};

[[noreturn]] void fail(int err, const std::string& path) { fs::throw_system_error(err != 0 ? err : EIO, path); }

void make_part(part_t& part, int folder, const std::string& place) {
    part.folder = folder;
    try {
        if (unnamed_copies)
            part.fd = fileact::create_unnamed(folder);
        if (!part.fd.valid())
            part.fd = fileact::create_private_file(folder, part.private_name);
    } catch (const fileact::act_failure_t& e) {
        fail(e.error(), place);
    }
}

// Gives the whole copy its name, never over anything; a failure names
// that name.
void name_part(part_t& part, const std::string& name, const std::string& named) {
    if (part.private_name.empty()) {
        try {
            fileact::link_unnamed(part.fd.get(), part.folder, name);
        } catch (const fileact::act_failure_t& e) {
            fail(e.error(), named);
        }
        part.named = true;
        return;
    }
    // A second name, then the private one goes: a link never replaces. A
    // file system without links renames without replacing.
    if (linkat(part.folder, part.private_name.c_str(), part.folder, name.c_str(), 0) == 0) {
        part.named = true;
        unlinkat(part.folder, part.private_name.c_str(), 0);
        return;
    }
    int err = errno;
    if (err == EPERM || err == EOPNOTSUPP || err == EMLINK) {
        if (renameat2(part.folder, part.private_name.c_str(), part.folder, name.c_str(), RENAME_NOREPLACE) == 0) {
            part.named = true;
            return;
        }
        err = errno;
        if (err == EINVAL || err == ENOSYS) {
            // Without the flag either: a rename right after a look.
            struct stat st;
            if (fstatat(part.folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0)
                fail(EEXIST, named);
            if (renameat(part.folder, part.private_name.c_str(), part.folder, name.c_str()) == 0) {
                part.named = true;
                return;
            }
            err = errno;
        }
    }
    fail(err, named);
}

bool same_content_time(const struct stat& a, const struct stat& b) {
    return a.st_size == b.st_size && a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

} // namespace

struct stat copy_whole_into(int from, const struct stat& before, int folder, const std::string& name,
                            const std::string& shown, const std::string& place,
                            const std::function<void()>& piece_written) {
    part_t part;
    make_part(part, folder, place);
    const off_t written = copy_pieces(from, part.fd.get(), shown, place, piece_written);
    // A file written to while it was copied: the copy would be of no
    // version it ever had.
    struct stat after;
    if (fstat(from, &after) != 0)
        fail(errno, shown);
    if (!same_content_time(before, after) || written != after.st_size)
        throw std::runtime_error(pel_utils::display_path(shown) + ": " +
                                 gettext("the file changed while it was copied"));
    const struct timespec times[2] = {before.st_atim, before.st_mtim};
    struct stat copied;
    if (futimens(part.fd.get(), times) != 0 || fsync(part.fd.get()) != 0 || fstat(part.fd.get(), &copied) != 0)
        fail(errno, place);
    if (copied.st_size != written)
        fail(EIO, place);
    name_part(part, name, place + "/" + name);
    // The name is on the disk before the file leaves its place.
    fsync(folder);
    return copied;
}

off_t copy_pieces(int from, int to, const std::string& shown, const std::string& place,
                  const std::function<void()>& piece_written) {
    std::vector<char> piece(piece_size);
    off_t at = 0;
    for (;;) {
        const ssize_t n = pread(from, piece.data(), piece.size(), at);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            fail(errno, shown);
        }
        if (n == 0)
            return at;
        for (ssize_t done = 0; done < n;) {
            const ssize_t m = write(to, piece.data() + done, static_cast<std::size_t>(n - done));
            if (m < 0 && errno == EINTR)
                continue;
            if (m <= 0)
                fail(m < 0 ? errno : ENOSPC, place);
            done += m;
        }
        at += n;
        if (piece_written)
            piece_written();
    }
}

bool same_bytes(int a, int b) {
    std::vector<char> x(piece_size), y(piece_size);
    for (off_t at = 0;;) {
        const ssize_t n = pread(a, x.data(), x.size(), at);
        if (n < 0)
            return false;
        std::size_t got = 0;
        while (got < static_cast<std::size_t>(n)) {
            const ssize_t m = pread(b, y.data() + got, static_cast<std::size_t>(n) - got, at + static_cast<off_t>(got));
            if (m <= 0)
                return false;
            got += static_cast<std::size_t>(m);
        }
        if (std::memcmp(x.data(), y.data(), got) != 0)
            return false;
        if (n == 0) {
            char more;
            return pread(b, &more, 1, at) == 0;
        }
        at += n;
    }
}

void use_unnamed_copies(bool use) { unnamed_copies = use; }

} // namespace pel
