#include "base/fs_list.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include <boost/regex.hpp>

#include "conf/path_selector.h"

namespace pel_utils {

namespace {

bool is_special_type(const std::string& type) {
    static const char* const special[] = {
        "autofs", "none", "proc", "subfs", "kernelfs", "ignore",
        "tmpfs", "sysfs", "usbfs", "devpts", "fusectl", "vmblock",
    };
    return std::find(std::begin(special), std::end(special), type) != std::end(special);
}

// The standard output of "mount" without arguments, run without a shell;
// empty when it cannot be started.
std::string run_mount() {
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0)
        return std::string();
    const pid_t pid = fork();
    if (pid < 0) {
        close(out[0]);
        close(out[1]);
        return std::string();
    }
    if (pid == 0) {
        const int null = open("/dev/null", O_RDWR);
        if (null >= 0) {
            dup2(null, 0);
            dup2(null, 2);
        }
        dup2(out[1], 1);
        char* const argv[] = {const_cast<char*>("mount"), nullptr};
        execvp("mount", argv);
        _exit(127);
    }
    close(out[1]);
    std::string text;
    char buf[4096];
    for (;;) {
        const ssize_t n = read(out[0], buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        text.append(buf, static_cast<size_t>(n));
    }
    close(out[0]);
    while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    return text;
}

} // namespace

fs_list_t parse_fs_list(const std::string& mount_output) {
    static const boost::regex line_re("(.*) on (.*) type (.*) .*", boost::regex::perl);
    fs_list_t list;
    std::string::size_type start = 0;
    while (start < mount_output.size()) {
        std::string::size_type end = mount_output.find('\n', start);
        if (end == std::string::npos)
            end = mount_output.size();
        const std::string line = mount_output.substr(start, end - start);
        start = end + 1;
        boost::smatch m;
        try {
            if (line.empty() || !boost::regex_search(line, m, line_re))
                continue;
        } catch (const std::runtime_error&) {
            continue;  // a line too tangled for the matcher is no mount line of ours
        }
        fs_desc_t d;
        d.device = m[1];
        d.mount_point = m[2];
        d.type = m[3];
        if (d.device.find(':') != std::string::npos || d.type == "smbfs" || d.type == "cifs")
            list.remote.push_back(d);
        else if (is_special_type(d.type) || d.device.empty() || d.device[0] != '/')
            list.special.push_back(d);
        else
            list.local.push_back(d);
    }
    return list;
}

fs_list_t get_fs_list() {
    return parse_fs_list(run_mount());
}

std::vector<std::string> get_remote_paths() {
    std::vector<std::string> out;
    for (const fs_desc_t& d : get_fs_list().remote)
        out.push_back(d.mount_point);
    return out;
}

std::vector<std::string> get_selected_remote_paths(const std::vector<std::string>& paths) {
    pel::path_selector_templ<std::vector> remote;
    remote.add_pathes(get_remote_paths());
    std::vector<std::string> out;
    for (const std::string& p : paths)
        if (remote.already_contain(p))
            out.push_back(p);
    return out;
}

} // namespace pel_utils
