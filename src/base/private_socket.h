#pragma once
// Local sockets that only the program's own user (and root) may reach.
#include <sys/socket.h>

#include <string>

namespace pel_utils {

// A new Unix stream socket (close-on-exec) bound to `path`, whose file is
// created with mode 0600 without touching the process umask, which other
// threads may rely on meanwhile. Throws boost::system::system_error naming
// the path; nothing is left open on failure.
int bind_private_unix_socket(const std::string& path);

// Whether the peer of the connected socket `fd` runs as root or as our
// effective user; `cred` receives what the system says of the peer.
bool peer_is_root_or_us(int fd, ucred& cred);

} // namespace pel_utils
