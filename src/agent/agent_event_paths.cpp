#include "agent/agent_event_paths.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

#include <boost/format.hpp>

namespace pel_agent {

namespace {

bool plain_name(const std::string& name) {
    if (name.empty() || name == "." || name == "..")
        return false;
    for (const char c : name) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                        c == '_' || c == '-';
        if (!ok)
            return false;
    }
    return true;
}

std::string password_name(uid_t uid) {
    passwd entry;
    passwd* found = nullptr;
    std::vector<char> buf(16384);
    if (getpwuid_r(uid, &entry, buf.data(), buf.size(), &found) != 0 || !found || !entry.pw_name)
        return std::string();
    return entry.pw_name;
}

} // namespace

std::string event_socket_user() {
    if (const char* user = std::getenv("USER"))
        if (plain_name(user))
            return user;
    const uid_t uid = getuid();
    const std::string name = password_name(uid);
    if (plain_name(name))
        return name;
    return std::to_string(uid);
}

std::string event_socket_path(const std::string& word, const std::string& user, pid_t pid) {
    return (boost::format("/tmp/%s-agent.%s.%d") % word % user % pid).str();
}

std::vector<std::string> event_socket_paths() {
    const std::string user = event_socket_user();
    const pid_t pid = getpid();
    return {event_socket_path("scanner", user, pid), event_socket_path("warlin", user, pid)};
}

} // namespace pel_agent
