#pragma once
// Options of the socket under a socket stream (any type with native_handle()).
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/time.h>

namespace kavex {
namespace ipc {

// Kernel send and receive time-outs of ms milliseconds; nothing for 0. Throws
// std::logic_error naming the option when the system refuses it.
template <class Stream>
void set_timeout(Stream& stream, int ms) {
    if (ms == 0)
        return;
    timeval tv;
    tv.tv_sec = ms / 1000;
    tv.tv_usec = (ms % 1000) * 1000;
    const int fd = stream.native_handle();
    const char* names[] = {"SO_RCVTIMEO", "SO_SNDTIMEO"};
    const int options[] = {SO_RCVTIMEO, SO_SNDTIMEO};
    for (int i = 0; i < 2; ++i) {
        if (::setsockopt(fd, SOL_SOCKET, options[i], &tv, sizeof tv) != 0) {
            char text[256];
            throw std::logic_error(std::string("setsockopt: ") + names[i] + " - " +
                                   strerror_r(errno, text, sizeof text));
        }
    }
}

// Sets or clears close-on-exec; failures are ignored.
template <class Stream>
void set_close_on_exec(Stream& stream, bool on) {
    const int fd = stream.native_handle();
    const int flags = ::fcntl(fd, F_GETFD);
    if (flags < 0)
        return;
    ::fcntl(fd, F_SETFD, on ? (flags | FD_CLOEXEC) : (flags & ~FD_CLOEXEC));
}

} // namespace ipc
} // namespace kavex
