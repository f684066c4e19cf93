#pragma once
// The throw-away homes the program-level tests start kavex-pel in: one
// whose monitor is nowhere, one whose monitor is the stand-in, and the
// virus bases a home may hold.
#include <signal.h>
#include <sys/stat.h>
#include <time.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "base/values.h"
#include "tests/core/pel_program.h"
#include "tests/core/warlin_stand_in.h"

namespace app_test {

// The monitor's sockets lead nowhere: the program sees no monitor.
struct quiet_home_t : pel_test::temp_home_t {
    quiet_home_t() { write_warlin_conf(path + "/none.main", path + "/none.task", path + "/none.pid"); }
};

// The monitor is the stand-in started with `switches`, which reports this
// user's monitor as running.
struct monitored_home_t : pel_test::temp_home_t {
    explicit monitored_home_t(const std::vector<std::string>& switches = {}) : monitor(switches) {
        write_warlin_conf(monitor.main_path, monitor.task_path, monitor.pid_path);
    }
    // Every line the stand-in printed (the commands it received), once it
    // ended.
    std::vector<std::string> received() {
        ::kill(monitor.pid(), SIGTERM);
        monitor.wait_exit();
        std::vector<std::string> lines;
        for (std::string l = monitor.next_line(); l != "<nothing>"; l = monitor.next_line())
            lines.push_back(l);
        return lines;
    }
    warlin_test::monitor_t monitor;
};

// Bases updated `age` seconds ago, in the home HOME names.
inline void write_bases_stamp(long age) {
    ::mkdir((std::string(std::getenv("HOME")) + "/.kavex").c_str(), 0700);
    ::mkdir(pel::values::bases().c_str(), 0700);
    std::ofstream(pel::values::bases() + "/base001.vdb") << "bases";
    std::ofstream(pel::values::bases_timestamp()) << (time(nullptr) - age) << "\n";
}

} // namespace app_test
