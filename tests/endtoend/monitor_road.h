#pragma once
// A road whose user runs the on-access monitor: the stand-in monitor, and
// commands sent to the program as the monitor sends them.
#include <signal.h>

#include <fstream>
#include <string>
#include <vector>

#include "road.h"
#include "warlin_stand_in.h"

namespace endtoend {

// A road whose user runs the monitor (the stand-in) with these actions in
// its settings.
class monitor_road_t : public endtoend::road_test_t {
protected:
    monitor_road_t() = default;
    // The stand-in monitor started with these switches.
    explicit monitor_road_t(const std::vector<std::string>& monitor_switches) : monitor_(monitor_switches) {}

    void with_monitor(const std::vector<std::string>& actions) {
        home_.write_warlin_conf(monitor_.main_path, monitor_.task_path, monitor_.pid_path);
        std::ofstream conf(home_.kavex_dir() + "/kavex-warlin.conf", std::ios::app);
        for (const auto& line : actions)
            conf << line << "\n";
        // Not the first start: no welcome.
        std::ofstream(home_.kavex_dir() + "/.kavex-pel.started");
    }

    // One command as the monitor sends it; "no reply" when it was taken.
    std::string send(const std::vector<std::string>& args) {
        std::vector<std::string> all = {"--send", "local:" + command_socket()};
        all.insert(all.end(), args.begin(), args.end());
        return warlin_test::send_command(all);
    }
    std::string notify(const std::string& path) {
        return send({"notify", "threat=1", "report=" + path + " infected with Test.Kavex.Virus", "path=" + path,
                     "noncurable=no"});
    }
    std::string marked_file(const std::string& name) {
        const std::string path = home_.path + "/" + name;
        write(path, "head KAVEX-TEST-INFECTED tail");
        return path;
    }

    // What the monitor printed (the commands and signals it received), once
    // it was stopped.
    std::vector<std::string> monitor_record() {
        ::kill(monitor_.pid(), SIGTERM);
        monitor_.wait_exit();
        std::vector<std::string> lines;
        for (std::string l = monitor_.next_line(); l != "<nothing>"; l = monitor_.next_line())
            lines.push_back(l);
        return lines;
    }

    warlin_test::monitor_t monitor_;
};

} // namespace endtoend
