#pragma once
// A program takes its agent event sockets away at its own end; one that was
// killed, or whose test body ended it, leaves them in /tmp. A test run starts
// thousands of programs, so the tests take away the sockets of those.
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <string>

#include "agent/agent_event_paths.h"

namespace pel_test {

inline void remove_event_sockets_of(pid_t pid) {
    for (const char* word : {"scanner", "warlin"}) {
        const std::string path = pel_agent::event_socket_path(word, pel_agent::event_socket_user(), pid);
        struct stat st;
        if (::lstat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode) && st.st_uid == ::getuid())
            ::unlink(path.c_str());
    }
}

} // namespace pel_test
