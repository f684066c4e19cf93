/*
 * Moves bytes between descriptors, retrying on EINTR and on short writes and feeding an optional
 * digest, and flushes a file with fsync. Every failure is an act_failure_t naming the step.
 */
#include "fileact/file_content.h"

#include <unistd.h>

#include <cerrno>
#include <vector>

#include "fileact/act_failure.h"
#include "fileact/sha256.h"

namespace fileact {

namespace {

void write_bytes(int fd, const char* p, std::size_t left) {
    while (left > 0) {
        const ssize_t n = ::write(fd, p, left);
        if (n < 0 && errno == EINTR)
            continue;
        // A write that returns 0 would never progress, so it is reported as ENOSPC.
        if (n <= 0)
            throw act_failure_t(act_step_t::write, n < 0 ? errno : ENOSPC);
        p += n;
        left -= static_cast<std::size_t>(n);
    }
}

} // namespace

void write_all(int fd, const std::string& content) { write_bytes(fd, content.data(), content.size()); }

void copy_content(int from, int to, sha256_t* digest) {
    std::vector<char> buf(64 * 1024);
    for (;;) {
        const ssize_t n = ::read(from, buf.data(), buf.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            throw act_failure_t(act_step_t::read, errno);
        if (n == 0)
            return;
        write_bytes(to, buf.data(), static_cast<std::size_t>(n));
        // The digest sees exactly the bytes written, and only after each chunk has been written in
        // full.
        if (digest)
            digest->update(buf.data(), static_cast<std::size_t>(n));
    }
}

void sync_file(int fd) {
    if (::fsync(fd) != 0)
        throw act_failure_t(act_step_t::sync, errno);
}

} // namespace fileact
