#pragma once
// The calls the stand-in schedule scripts recorded in their log: each call
// starts with the script's name on a line of its own, followed by one line
// per argument.
#include <sstream>
#include <string>
#include <vector>

#include "base/file_util.h"

typedef std::vector<std::string> script_call_t;

inline std::vector<script_call_t> schedule_script_calls(const std::string& log) {
    std::vector<script_call_t> out;
    std::istringstream in(exists_lstat(log) ? read_text(log) : std::string());
    for (std::string line; std::getline(in, line);) {
        if (line == "update-system-crontab.sh" || line == "update-crontab.sh")
            out.push_back(script_call_t{line});
        else if (!out.empty())
            out.back().push_back(line);
    }
    return out;
}
