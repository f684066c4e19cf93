#pragma once
// Whether the daemon answers at all, asked with a deadline over a connection
// of its own. A daemon that is stopped or stuck accepts connections into its
// backlog and then says nothing: a plain request would wait for ever.
#include <sys/types.h>

#include <cstdint>
#include <string>

// How long the daemon may take to say its version before it counts as not
// answering.
const int kavexd_answer_deadline_ms = 2000;

// The daemon's version (request 2), or 0 when it did not answer in
// `deadline_ms` milliseconds, could not be reached or broke off. `answered_by`,
// when given, gets the process that listens at the socket and answered (0
// when unknown or it did not answer).
uint32_t kavexd_version_within(const std::string& socket_path, int deadline_ms, pid_t* answered_by = nullptr);

// The process that listened at the socket a connected descriptor reached: the
// daemon at its other end, whatever is at the socket's path now. 0 when
// unknown.
pid_t kavexd_peer_pid(int fd);
