#pragma once
// Where the program listens for the central-protection agent's events: one
// Unix socket in /tmp per application identity, named after the user and the
// process.
#include <sys/types.h>

#include <string>
#include <vector>

namespace pel_agent {

// The user's part of the socket names: $USER when it is a plain name (letters,
// digits, '.', '_', '-', and neither "." nor ".."), else the password
// database's name of the real user id when that is one, else that id in
// decimal. A name from the environment must not lead the socket out of /tmp.
std::string event_socket_user();

// "/tmp/<word>-agent.<user>.<pid>".
std::string event_socket_path(const std::string& word, const std::string& user, pid_t pid);

// The scanner's socket, then the monitor's, for this process and user.
std::vector<std::string> event_socket_paths();

// Takes away the event sockets that earlier processes of this user left in
// /tmp (killed, they could not): a socket of this user, named after this
// user and a process id that is no running process of this user. Anything
// else under such a name (a link, a file, another user's socket) stays, and
// no link is followed. Gives how many went.
int remove_left_event_sockets();

} // namespace pel_agent
