#pragma once
// What every road starts from: a desktop of its own, a throw-away home whose
// daemon is the stand-in (recording its requests), whose log is a file of
// the home and which has no agent, and the program once started. On failure
// a screenshot and the log are kept in the build tree.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <signal.h>

#include "desktop.h"
#include "engine_home.h"
#include "pel_program.h"

namespace endtoend {

// The event address the stand-in agent pushed to first: its record of
// pushes holds "pushed ADDRESS CODES" lines. Empty before the first push.
inline std::string pushed_address(const std::string& pushes) {
    const std::string text = pel_test::read_file(pushes);
    const std::string::size_type from = text.find("pushed ");
    if (from == std::string::npos)
        return "";
    const std::string::size_type end = text.find(' ', from + 7);
    return text.substr(from + 7, end == std::string::npos ? end : end - from - 7);
}

class road_test_t : public ::testing::Test {
protected:
    void SetUp() override {
        // Started before any thread of the test: the environment is read by
        // every program started below.
        display_ = std::make_unique<endtoend::display_t>();
        ::setenv("HOME", home_.path.c_str(), 1);
        ::setenv("KAVEX_TEST_START_PAUSE_MS", "0", 1);
        write_program_conf("info");
    }
    // The log in a file of the home, where the test reads it, at this level;
    // no agent.
    void write_program_conf(const std::string& level) {
        std::ofstream(home_.kavex_dir() + "/kavex-pel.conf")
            << "#version: 2\nLog = " << log_file() << "\nLevel = " << level << "\nAgentAddress = local:" << home_.path
            << "/no-agent\n";
    }
    std::string log_file() const { return home_.path + "/kavex-pel.log"; }
    bool logged(const std::string& text) const {
        return eventually([&] { return pel_test::read_file(log_file()).find(text) != std::string::npos; });
    }
    // Waits until the log holds `text` at least `times` times.
    bool logged_times(const std::string& text, int times) const {
        return eventually([&] {
            const std::string log = pel_test::read_file(log_file());
            int found = 0;
            for (auto at = log.find(text); at != std::string::npos; at = log.find(text, at + 1))
                ++found;
            return found >= times;
        });
    }
    // Also after a set-up that failed part-way: the desktop may be missing.
    void TearDown() override {
        if (HasFailure()) {
            const std::string output =
                pel_test::read_file(log_file()) + (program_ ? program_->output() : "(not started)");
            if (display_)
                display_->keep_evidence(output);
            else
                endtoend::display_t::keep_log(output);
        }
        program_.reset();
        display_.reset();
    }

    void write(const std::string& path, const std::string& text) { std::ofstream(path) << text; }

    // Starts the program in the tray (with these variables added to its
    // environment) and waits until its command socket listens.
    void start(const std::vector<std::string>& args = {"--tray"}, const std::vector<std::string>& env = {}) {
        program_ = std::make_unique<pel_test::pel_program_t>(home_, args, env);
        ASSERT_TRUE(eventually([&] { return pel_test::exists(command_socket()); }))
            << "the program did not open its command socket";
    }
    std::string command_socket() const { return home_.kavex_dir() + "/.kavex-pel"; }

    // SIGTERM, as at the end of a session: the program saves and ends with
    // the signal's number.
    void stop_and_expect_saved() {
        program_->signal(SIGTERM);
        EXPECT_EQ(SIGTERM, pel_test::exit_code(program_->wait_exit()));
    }
    std::string kept(const std::string& name) const { return pel_test::read_file(home_.kavex_dir() + "/" + name); }

    engine_test::engine_home_t home_;
    std::unique_ptr<endtoend::display_t> display_;
    std::unique_ptr<pel_test::pel_program_t> program_;
};

} // namespace endtoend
