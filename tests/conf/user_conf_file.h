#pragma once
// The main settings as start-up reads them, a user's file over the packaged
// one, for the tests of what a value the settings cannot take is read as and
// which warnings say so.
#include <gtest/gtest.h>

#include <syslog.h>

#include <string>
#include <vector>

#include "conf/pel_conf.h"
#include "conf_test_support.h"

namespace conf_test {

// The lines of warning priority or above that the recorder holds.
inline std::vector<std::string> warnings(const log_recorder_t& log) {
    std::vector<std::string> out;
    for (const auto& line : log.lines)
        if (line.first <= LOG_WARNING)
            out.push_back(line.second);
    return out;
}

// The user's file with the lines given, read over the packaged one; what the
// reading wrote to standard error is kept.
struct user_conf_file_t {
    explicit user_conf_file_t(const std::string& lines) : path(temp_dir() + "/kavex-pel.conf") {
        write_text(path, "#version: 2\n" + lines);
        testing::internal::CaptureStderr();
        conf.init_config(path);
        err = testing::internal::GetCapturedStderr();
    }
    std::string path;
    pel::pel_conf_t conf;
    std::string err;
};

} // namespace conf_test
