// Reading a child's pipe: each look takes at most its limit, what is kept
// stops at the cap while the rest is still read, and the end of the stream
// closes the descriptor.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <string>

#include "runner/capped_read.h"

namespace {

// One case each: `written` bytes are put in the pipe and the writer is closed first if
// `writer_closed` is set; `kept`, `left_in_pipe` and `closed` are then expected from one call with
// `cap` and `limit`.
struct capped_row_t {
    const char* name;
    std::size_t written;
    bool writer_closed;
    std::size_t cap;
    std::size_t limit;
    std::size_t kept;
    std::size_t left_in_pipe;
    bool closed;
};

} // namespace

TEST(CappedRead, TakesUpToItsLimitKeepsUpToTheCapAndClosesAtTheEnd) {
    const capped_row_t rows[] = {
        {"all of a short output, writer still open", 100, false, 1000, 1000, 100, 0, false},
        {"all of a short output, writer gone", 100, true, 1000, 1000, 100, 0, true},
        {"nothing there yet", 0, false, 1000, 1000, 0, 0, false},
        {"empty and ended", 0, true, 1000, 1000, 0, 0, true},
        {"a flood is read past the cap and dropped", 50000, true, 1000, 1 << 20, 1000, 0, true},
        {"one look stops at its limit", 50000, true, 1 << 20, 16384, 16384, 50000 - 16384, false},
    };
    for (const capped_row_t& row : rows) {
        SCOPED_TRACE(row.name);
        int p[2];
        // Non-blocking, so a read of an empty pipe whose writer is open returns at once instead of
        // waiting.
        ASSERT_EQ(0, ::pipe2(p, O_NONBLOCK | O_CLOEXEC));
        ::fcntl(p[1], F_SETPIPE_SZ, 1 << 20);
        const std::string data(row.written, 'x');
        ASSERT_EQ(static_cast<ssize_t>(row.written), ::write(p[1], data.data(), data.size()));
        if (row.writer_closed)
            ::close(p[1]);
        int fd = p[0];
        std::string into;
        // In the flood row all 50000 bytes are taken under the 1 MiB limit but only 1000 are kept.
        // In the last row one call takes 16384, leaving 33616 unread and the end unseen, so the
        // descriptor stays open.
        kavex::runner::read_capped(fd, into, row.cap, row.limit);
        EXPECT_EQ(row.kept, into.size());
        EXPECT_EQ(row.closed, fd < 0);
        if (fd >= 0) {
            char buf[65536];
            std::size_t left = 0;
            // Stops at the end of the stream or, with the writer still open, on the empty
            // non-blocking pipe.
            for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;)
                left += static_cast<std::size_t>(n);
            EXPECT_EQ(row.left_in_pipe, left);
            ::close(fd);
        }
        if (!row.writer_closed)
            ::close(p[1]);
    }
}

// A negative descriptor is not read: `into` keeps its text and `fd` stays -1.
TEST(CappedRead, LeavesAClosedDescriptorAlone) {
    int fd = -1;
    std::string into = "kept";
    kavex::runner::read_capped(fd, into, 10, 10);
    EXPECT_EQ(-1, fd);
    EXPECT_EQ("kept", into);
}
