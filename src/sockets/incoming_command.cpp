#include "sockets/incoming_command.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include <sys/socket.h>
#include <syslog.h>
#include <unistd.h>

#include "log/pel_log.h"

namespace kavex {
namespace ipc {

namespace {

// What one receive takes at most; the reading thread's own buffer.
const std::size_t chunk_bytes = 64 * 1024;

std::string errno_text(int err) {
    char text[256];
    return strerror_r(err, text, sizeof text);
}

} // namespace

incoming_command_t::incoming_command_t(int fd, const server_limits_t& limits, clock_type::time_point now)
    : fd_(fd),
      // One byte past the cap tells a command that is too large.
      small_(std::min(limits.small_command_bytes, limits.max_command_bytes + 1)),
      cap_(limits.max_command_bytes + 1),
      large_(false),
      command_(limits.max_command_bytes),
      pace_(limits, now) {}

incoming_command_t::~incoming_command_t() {
    if (fd_ >= 0)
        ::close(fd_);
}

int incoming_command_t::release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
}

void incoming_command_t::let_grow(clock_type::time_point now, bool waited) {
    large_ = true;
    if (waited)
        pace_.restart(now);
}

incoming_command_t::state_t incoming_command_t::read(clock_type::time_point now) {
    static thread_local std::vector<char> chunk(chunk_bytes);
    for (;;) {
        const std::size_t limit = large_ ? cap_ : small_;
        if (command_.size() >= limit)
            return state_t::full;
        const std::size_t want = std::min(chunk.size(), limit - command_.size());
        const ssize_t n = ::recv(fd_, chunk.data(), want, MSG_DONTWAIT);
        if (n > 0) {
            command_.append(chunk.data(), static_cast<std::size_t>(n));
            pace_.moved(static_cast<std::size_t>(n), now);
            const command_buffer_t::state_t looked = command_.look(false);
            if (looked == command_buffer_t::state_t::whole)
                return state_t::whole;
            if (looked == command_buffer_t::state_t::bad) {
                PEL_LOG(LOG_WARNING, "server: cannot read command: " << command_.error());
                return state_t::dropped;
            }
            continue;
        }
        if (n == 0)
            return ended();
        const int err = errno;
        if (err == EINTR)
            continue;
        if (err == EAGAIN || err == EWOULDBLOCK)
            return state_t::reading;
        PEL_LOG(LOG_WARNING, "server: cannot read command: input stream error: " << errno_text(err));
        return state_t::dropped;
    }
}

incoming_command_t::state_t incoming_command_t::ended() {
    if (command_.look(true) == command_buffer_t::state_t::whole)
        return state_t::whole;
    // A peer that connects and says nothing is as wrong as one that says
    // something unreadable: either is worth one warning.
    if (command_.size() == 0)
        PEL_LOG(LOG_WARNING, "server: connection closed without a command");
    else
        PEL_LOG(LOG_WARNING, "server: cannot read command: " << command_.error());
    return state_t::dropped;
}

incoming_command_t::state_t incoming_command_t::look(clock_type::time_point now) {
    // What came while the reading thread was busy elsewhere is the peer's
    // progress, not its stall.
    const state_t state = read(now);
    if (state != state_t::reading)
        return state;
    const std::string behind = pace_.falls_behind(now);
    if (behind.empty())
        return state;
    // A peer that stops at the end of its command without a line end has
    // said it all, as one that waits for the answer it never gets.
    if (command_.look(true) == command_buffer_t::state_t::whole)
        return state_t::whole;
    PEL_LOG(LOG_WARNING,
            "server: cannot read command: input stream error: " << errno_text(ETIMEDOUT) << " (" << behind << ")");
    return state_t::dropped;
}

} // namespace ipc
} // namespace kavex
