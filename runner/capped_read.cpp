/*
 * Drains a non-blocking pipe into a string, keeping at most `cap` bytes and dropping the rest so
 * the writer never stalls.
 */
#include "runner/capped_read.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace kavex {
namespace runner {

void read_capped(int& fd, std::string& into, std::size_t cap, std::size_t limit) {
    char buf[16384];
    std::size_t taken = 0;
    while (fd >= 0 && taken < limit) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n > 0) {
            // `taken` counts dropped bytes too: with cap 10, 8 bytes kept and a 100-byte read, 2
            // are appended and taken grows by 100.
            taken += static_cast<std::size_t>(n);
            if (into.size() < cap)
                into.append(buf, std::min(static_cast<std::size_t>(n), cap - into.size()));
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        // Nothing there for now: the descriptor stays open for the next look.
        if (n < 0 && errno == EAGAIN)
            return;
        ::close(fd);
        fd = -1;
    }
}

} // namespace runner
} // namespace kavex
