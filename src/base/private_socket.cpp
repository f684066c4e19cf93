#include "base/private_socket.h"

#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <boost/system/system_error.hpp>

namespace pel_utils {

namespace {

boost::system::system_error socket_error(int err, const std::string& what) {
    return boost::system::system_error(err, boost::system::system_category(), what);
}

} // namespace

int bind_private_unix_socket(const std::string& path) {
    sockaddr_un addr;
    std::memset(&addr, 0, sizeof addr);
    addr.sun_family = AF_UNIX;
    if (path.size() >= sizeof addr.sun_path)
        throw socket_error(ENAMETOOLONG, "bind " + path);
    std::memcpy(addr.sun_path, path.data(), path.size());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        throw socket_error(errno, "socket");
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    // Linux creates the socket file with the socket's own mode, less the
    // umask: set to owner-only first, the file is never reachable by others,
    // not even between bind and a later chmod.
    const bool private_at_bind = ::fchmod(fd, 0600) == 0;
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
        const int err = errno;
        ::close(fd);
        throw socket_error(err, "bind " + path);
    }
    // Where the socket's mode cannot be set, the file's is, at once; until
    // then the peer check refuses other users.
    if (!private_at_bind && ::chmod(path.c_str(), 0600) != 0) {
        const int err = errno;
        ::unlink(path.c_str());
        ::close(fd);
        throw socket_error(err, "chmod " + path);
    }
    return fd;
}

bool peer_is_root_or_us(int fd, ucred& cred) {
    socklen_t len = sizeof cred;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0)
        return false;
    return cred.uid == ::geteuid() || cred.uid == 0;
}

} // namespace pel_utils
