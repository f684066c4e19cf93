#pragma once
// A path as a peer names it on the command socket. The program scans, lists,
// stores and acts on the paths peers hand it, so one that no file can have
// is refused where it arrives: a system call would read a name with a zero
// byte as the name before it, a relative one from wherever the program
// happens to stand, and one past the system's lengths fails only after a
// megabyte of it was carried into the lists, their files and the daemon's
// requests.
#include <string>

namespace kavex {
namespace ipc {

// Why `path` can name no file; "" when it can: it must begin with "/", hold
// no zero byte, be shorter than PATH_MAX and have no name in it longer than
// NAME_MAX.
std::string unfit_path_reason(const std::string& path);

// The path as a log line or a journal record names it (as display_path shows
// it): a long one by its beginning and its length, so that a megabyte a peer
// sends does not become a megabyte of the journal.
std::string brief_path(const std::string& path);

} // namespace ipc
} // namespace kavex
