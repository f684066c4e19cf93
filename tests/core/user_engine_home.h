#pragma once
// The running program as an ordinary user (uid 65534), for the tables that
// act on files through its pages: its home, the files given to that user,
// and what the journal says of a path.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>
#include <string>
#include <vector>

#include <gtk/gtk.h>

#include "app_child.h"
#include "base/component.h"
#include "core/pel_main.h"
#include "base/temp_dir.h"
#include "base/values.h"
#include "conf/make_scanner_conf.h"
#include "engine_home.h"
#include "journal/journal.h"
#include "pel_program.h"
#include "threats/actions_fixture.h"

namespace app_test {

using kavex_test::other_uid;

// A home the program runs in as an ordinary user: under a folder that user
// can reach, with the daemon's settings made as the program makes them and
// the stand-in daemon's switches added.
struct user_engine_home_t {
    explicit user_engine_home_t(const std::vector<std::string>& test_lines) {
        ::chmod(top.path().c_str(), 0755);
        ::mkdir(path.c_str(), 0755);
        ::mkdir(kavex_dir().c_str(), 0700);
        std::ofstream(kavex_dir() + "/kavex-warlin.conf")
            << "#version: 3\nAddress = local:" << path << "/none.main\nMainSocket = local:" << path
            << "/none.main\nSocket = local:" << path << "/none.task\nPidFile = " << path << "/none.pid\n";
        {
            engine_test::home_env_t env(path);
            pel::make_scanner_conf(pel::values::sys_kavex_ini(), pel::values::kavex_ini());
        }
        // Made here, so that the user may read what the daemon (root's,
        // started before the program gives its rights up) appends.
        std::ofstream(requests()).flush();
        ::chmod(requests().c_str(), 0666);
        std::ofstream out(kavex_dir() + "/kavex32.ini", std::ios::app);
        out << "[Test]\nRecordRequests = " << requests() << "\nOwnerPid = " << getpid() << "\n";
        for (const std::string& line : test_lines)
            out << line << "\n";
    }
    ~user_engine_home_t() { pel_test::stop_processes_below(top.path()); }

    std::string kavex_dir() const { return path + "/.kavex"; }
    std::string requests() const { return path + "/kavexd.requests"; }

    temp_dir_t top;
    const std::string path = top.path() + "/home";
};

// Everything below `dir` is the user's from now on.
inline void give_to_user(const std::string& dir) {
    namespace fs = std::filesystem;
    ::lchown(dir.c_str(), other_uid, other_uid);
    for (const auto& e : fs::recursive_directory_iterator(dir))
        ::lchown(e.path().c_str(), other_uid, other_uid);
}

// For run_app's before_init: the program is the ordinary user's from its
// start, with the home given to the user and a copy of the key to the
// test's display, which only root may read.
inline std::function<void()> as_user_from_the_start(const user_engine_home_t& home) {
    return [&home] {
        if (const char* key = std::getenv("XAUTHORITY")) {
            const std::string copy = home.path + "/.Xauthority";
            std::ofstream(copy) << std::ifstream(key).rdbuf();
            setenv("XAUTHORITY", copy.c_str(), 1);
        }
        give_to_user(home.path);
        if (setgid(other_uid) != 0 || setuid(other_uid) != 0)
            ADD_FAILURE() << "cannot become the ordinary user";
    };
}

inline GtkWidget* page(const char* name) { return pel::pel_main()->component("Scanner Panel")->get_widget(name); }

inline std::vector<std::string> journal_lines_naming(const std::string& path) {
    std::vector<std::string> lines;
    for (const auto& m : pel::journal()->get_messages())
        if (m.text.find(path) != std::string::npos)
            lines.push_back(m.text);
    return lines;
}

inline void write_file(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::trunc) << text;
}

} // namespace app_test
