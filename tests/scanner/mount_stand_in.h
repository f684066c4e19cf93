#pragma once
// A "mount" first in PATH that prints a given table and counts its runs.
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "base/env_guard.h"
#include "kavexdc/standin_daemon.h"

class mount_stand_in_t {
public:
    explicit mount_stand_in_t(const std::string& table) {
        const std::string lines = dir_.write("lines", table);
        runs_ = dir_.path() + "/runs";
        const std::string program =
            dir_.write("mount", "#!/bin/sh\necho run >> '" + runs_ + "'\nexec cat '" + lines + "'\n");
        ::chmod(program.c_str(), 0755);
        const char* path = std::getenv("PATH");
        env_.set("PATH", dir_.path() + ":" + (path ? path : "/usr/bin:/bin"));
    }

    // How often the program ran so far.
    int runs() const {
        std::ifstream in(runs_);
        int n = 0;
        for (std::string line; std::getline(in, line);)
            ++n;
        return n;
    }

private:
    temp_dir_t dir_;
    env_guard_t env_;
    std::string runs_;
};
