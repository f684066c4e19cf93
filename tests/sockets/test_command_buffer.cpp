// A command as a connection brings it, a few bytes at a time: it is whole
// once its last token came (a number at the very end only once something
// follows it, or the peer ended), bad as soon as no more bytes could mend
// it, and never whole on bytes that do not read as a command.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "sockets/command_buffer.h"
#include "sockets/ipc_command.h"

namespace {

using kavex::ipc::command_buffer_t;
using state_t = command_buffer_t::state_t;

const char* name(state_t s) {
    switch (s) {
    case state_t::partial:
        return "partial";
    case state_t::whole:
        return "whole";
    case state_t::bad:
        return "bad";
    }
    return "?";
}

const std::string show = "22 serialization::archive 9 4 show 0 0 0 0";
const std::string scan = kavex::ipc::to_archive(kavex::ipc::command_t("scan")("args", "/a,/b c"));

TEST(CommandBuffer, IsWholeOnceItsLastTokenCameAndBadWhenNothingCanMendIt) {
    const struct {
        const char* what;
        std::string bytes;
        std::size_t cap;
        // The first byte count at which it is no longer partial (0: only
        // once the peer ended), and what it is then.
        std::size_t decided_at;
        state_t state;
        std::string error;
    } cases[] = {
        {"a command with its line end", show + "\n", 1024, show.size() + 1, state_t::whole, ""},
        {"a number at the end, the peer still there", show, 1024, 0, state_t::whole, ""},
        {"a string at the end", scan.substr(0, scan.size() - 1), 1024, scan.size() - 1, state_t::whole, ""},
        {"cut short", scan.substr(0, scan.size() - 3), 1024, 0, state_t::bad, "input stream error"},
        {"garbage from the first byte", "garbage", 1024, 1, state_t::bad, "malformed archive: number expected"},
        {"another signature", "22 serialization::archivX 9", 1024, 25, state_t::bad, "invalid signature"},
        {"a string longer than the cap", "22 serialization::archive 9 900 ", 64, 32, state_t::bad, "archive too large"},
        {"blanks past the cap", std::string(100, ' '), 64, 65, state_t::bad, "archive too large"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Byte by byte, the way a trickling peer sends it.
        command_buffer_t buffer(c.cap);
        std::size_t decided = 0;
        state_t state = state_t::partial;
        for (std::size_t i = 0; i < c.bytes.size() && state == state_t::partial; ++i) {
            buffer.append(&c.bytes[i], 1);
            state = buffer.look(false);
            if (state != state_t::partial)
                decided = i + 1;
        }
        if (state == state_t::partial)
            state = buffer.look(true);
        EXPECT_EQ(c.decided_at, decided);
        EXPECT_STREQ(name(c.state), name(state));
        if (c.state == state_t::whole) {
            EXPECT_EQ(0u, c.bytes.find(buffer.text()));
        } else {
            EXPECT_EQ(0u, buffer.error().find(c.error)) << buffer.error();
        }
    }
}

// A megabyte's command in kilobyte pieces: looked at a handful of times, not
// once for every piece, and whole with its last byte.
TEST(CommandBuffer, ALargeCommandIsWholeWithItsLastByte) {
    const std::string paths(1000 * 1000, 'p');
    const std::string bytes = kavex::ipc::to_archive(kavex::ipc::command_t("scan")("args", paths));
    command_buffer_t buffer(kavex::ipc::max_command_bytes);
    std::size_t at = 0;
    state_t state = state_t::partial;
    while (at < bytes.size() && state == state_t::partial) {
        const std::size_t n = std::min<std::size_t>(1024, bytes.size() - at);
        buffer.append(bytes.data() + at, n);
        at += n;
        state = buffer.look(false);
    }
    EXPECT_STREQ("whole", name(state));
    EXPECT_EQ(bytes.size(), at);
    EXPECT_EQ(bytes.substr(0, bytes.size() - 1), buffer.text());
}

} // namespace
