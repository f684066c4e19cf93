#pragma once
// A throw-away home for the program in the staging root, as a user has it
// after some days: not a first start (no schedules installed, no monitor
// started), fresh virus bases (no update runs), the per-user daemon settings
// made as the program makes them, and the monitor looked for at sockets
// nobody listens on. The stand-in daemon the program starts ends with the
// process that made the home.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <system_error>
#include <utility>

#include "base/values.h"
#include "conf/make_scanner_conf.h"

namespace bench {

class home_t {
public:
    // A home made for the process `owner` and removed with this object. Also
    // points HOME at the new home.
    explicit home_t(pid_t owner = ::getpid()) : path(new_dir()) { fill(owner); }
    // An empty home, removed with this object, for a child process to fill:
    // a child that ends with _Exit runs no destructor, so the home goes with
    // the parent's object, also when the child fails.
    static home_t empty() { return home_t(new_dir()); }
    ~home_t() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    home_t(const home_t&) = delete;
    home_t& operator=(const home_t&) = delete;

    // Lays the home out for the process `owner` and points HOME at it.
    void fill(pid_t owner = ::getpid()) const {
        ::setenv("HOME", path.c_str(), 1);
        const std::string kavex = path + "/.kavex";
        ::mkdir(kavex.c_str(), 0700);
        std::ofstream(kavex + "/kavex-warlin.conf")
            << "#version: 3\nAddress = local:" << path << "/none.main\nMainSocket = local:" << path
            << "/none.main\nSocket = local:" << path << "/none.task\nPidFile = " << path << "/none.pid\n";
        pel::make_scanner_conf(pel::values::sys_kavex_ini(), pel::values::kavex_ini());
        std::ofstream(pel::values::kavex_ini(), std::ios::app) << "[Test]\nOwnerPid = " << owner << "\n";
        ::mkdir(pel::values::bases().c_str(), 0700);
        std::ofstream(pel::values::bases() + "/base001.vdb") << "bases";
        std::ofstream(pel::values::bases_timestamp()) << std::time(nullptr) << "\n";
        std::ofstream(kavex + "/.kavex-pel.started");
    }

    const std::string path;

private:
    explicit home_t(std::string dir) : path(std::move(dir)) {}

    static std::string new_dir() {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/kavex-bench-XXXXXX";
        if (!::mkdtemp(&pattern[0]))
            throw std::runtime_error("mkdtemp failed");
        return pattern;
    }
};

} // namespace bench
