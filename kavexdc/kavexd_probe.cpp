/*
 * Asks a daemon for its version over a fresh non-blocking Unix socket, with one deadline covering
 * connect, send and receive. Any failure, timeout or early hang-up answers 0. On success it also
 * reports the answering process through SO_PEERCRED.
 */
#include "kavexdc/kavexd_probe.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

namespace {

// Closes the socket on every early return.
struct fd_t {
    int fd;
    ~fd_t() {
        if (fd >= 0)
            ::close(fd);
    }
};

// Waits for `events` on the descriptor until the deadline; false when it
// passed or the poll failed.
bool wait_for(int fd, short events, std::chrono::steady_clock::time_point deadline) {
    for (;;) {
        // The time left is recomputed on each pass, so retries after EINTR never stretch past the
        // deadline.
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0)
            return false;
        pollfd p = {fd, events, 0};
        const int n = ::poll(&p, 1, static_cast<int>(left));
        if (n < 0 && errno == EINTR)
            continue;
        // A timeout (0) or an error-only wakeup such as POLLHUP without the asked events answers
        // false.
        return n > 0 && (p.revents & events) != 0;
    }
}

} // namespace

uint32_t kavexd_version_within(const std::string& socket_path, int deadline_ms, pid_t* answered_by) {
    if (answered_by)
        *answered_by = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(deadline_ms);
    sockaddr_un address;
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    // The path must leave room for the terminating NUL that the memset supplies.
    if (socket_path.empty() || socket_path.size() >= sizeof address.sun_path)
        return 0;
    std::memcpy(address.sun_path, socket_path.data(), socket_path.size());
    // Non-blocking throughout: a full backlog fails the connect at once
    // instead of holding it.
    fd_t s{::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0)};
    if (s.fd < 0)
        return 0;
    // EINPROGRESS leaves the connect pending; the send loop then waits for POLLOUT until it
    // completes or the deadline passes.
    if (::connect(s.fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 && errno != EINPROGRESS)
        return 0;
    // The same request word as the connector's version request.
    const uint32_t request = htonl(2);
    const char* out = reinterpret_cast<const char*>(&request);
    size_t sent = 0;
    while (sent < sizeof request) {
        // MSG_NOSIGNAL turns a hung-up daemon into an EPIPE error instead of SIGPIPE.
        const ssize_t n = ::send(s.fd, out + sent, sizeof request - sent, MSG_NOSIGNAL);
        if (n > 0) {
            sent += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && wait_for(s.fd, POLLOUT, deadline))
            continue;
        return 0;
    }
    uint32_t reply = 0;
    char* in = reinterpret_cast<char*>(&reply);
    size_t got = 0;
    while (got < sizeof reply) {
        // A return of 0 means the daemon closed before a full 4-byte reply, which falls through to
        // answer 0.
        const ssize_t n = ::recv(s.fd, in + got, sizeof reply - got, 0);
        if (n > 0) {
            got += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && wait_for(s.fd, POLLIN, deadline))
            continue;
        return 0;
    }
    if (answered_by)
        *answered_by = kavexd_peer_pid(s.fd);
    return ntohl(reply);
}

pid_t kavexd_peer_pid(int fd) {
    ucred peer;
    socklen_t size = sizeof peer;
    // A short or failed answer gives 0 rather than a partly filled ucred.
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || size != sizeof peer)
        return 0;
    return peer.pid;
}
