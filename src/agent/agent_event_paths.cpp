#include "agent/agent_event_paths.h"

#include <dirent.h>
#include <pwd.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <memory>
#include <vector>

#include <boost/format.hpp>

#include "kavexdc/own_process.h"
#include "log/pel_log.h"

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

const char* const event_socket_dir = "/tmp";
const char* const event_socket_words[] = {"scanner", "warlin"};

// The process id at the end of an event socket's name for this user, or 0
// when the name is not one.
pid_t pid_in_name(const std::string& name, const std::string& user) {
    for (const char* word : event_socket_words) {
        const std::string prefix = std::string(word) + "-agent." + user + ".";
        if (name.size() <= prefix.size() || name.size() > prefix.size() + 10 || name.compare(0, prefix.size(), prefix))
            continue;
        long pid = 0;
        for (std::string::size_type i = prefix.size(); i < name.size(); ++i) {
            if (name[i] < '0' || name[i] > '9')
                return 0;
            pid = pid * 10 + (name[i] - '0');
        }
        return pid > 0 && pid <= INT_MAX && name[prefix.size()] != '0' ? static_cast<pid_t>(pid) : 0;
    }
    return 0;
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
    return (boost::format("%s/%s-agent.%s.%d") % event_socket_dir % word % user % pid).str();
}

std::vector<std::string> event_socket_paths() {
    const std::string user = event_socket_user();
    const pid_t pid = getpid();
    return {event_socket_path("scanner", user, pid), event_socket_path("warlin", user, pid)};
}

int remove_left_event_sockets() {
    const std::string user = event_socket_user();
    std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(event_socket_dir), &::closedir);
    if (!dir)
        return 0;
    int removed = 0;
    while (const dirent* entry = ::readdir(dir.get())) {
        const pid_t pid = pid_in_name(entry->d_name, user);
        // A process of this user by that number may be the program: its
        // sockets are in use. One that is not leaves a socket at worst.
        if (pid == 0 || kavex::dc::is_mine(pid))
            continue;
        const std::string path = std::string(event_socket_dir) + "/" + entry->d_name;
        // /tmp is sticky: nobody else can put anything in place of a file of
        // ours between the look and the unlink.
        struct stat st;
        if (::lstat(path.c_str(), &st) != 0 || !S_ISSOCK(st.st_mode) || st.st_uid != ::geteuid())
            continue;
        if (::unlink(path.c_str()) == 0) {
            ++removed;
            PEL_LOG(LOG_DEBUG, "removed the agent's event socket of an ended process: " << path);
        }
    }
    return removed;
}

} // namespace pel_agent
