// The updater runner with the stand-in updater script staged where the
// program runs it from.
#include <gtest/gtest.h>

#include <syslog.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "base/env_guard.h"
#include "base/reaper_fixture.h"
#include "base/pel_io.h"
#include "core/pel_update.h"
#include "log_capture.h"
#include "main_loop_runner.h"
#include "tests/core/command_test_support.h"

using kavex_test::run_pending;
using kavex_test::run_until;

namespace {

std::vector<std::string> lines_of(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// The value after "<key>=" in a line of the stand-in's log.
std::string field(const std::string& line, const std::string& key) {
    std::istringstream in(line);
    for (std::string word; in >> word;)
        if (word.compare(0, key.size() + 1, key + "=") == 0)
            return word.substr(key.size() + 1);
    return std::string();
}

// Gone, or a zombie nobody has reaped yet.
bool process_ended(const std::string& pid) {
    std::ifstream stat("/proc/" + pid + "/stat");
    if (!stat)
        return true;
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const auto close = text.rfind(')');
    return close != std::string::npos && text.size() > close + 2 && text[close + 2] == 'Z';
}

class Updater : public kavex_test::reaper_fixture {
protected:
    void SetUp() override {
        kavex_test::reaper_fixture::SetUp();
        queue.reset(new pel::pel_io_t);
        pel::pel_io = queue.get();
        log_path = dir / "updater.log";
        env.set("KAVEX_UPDATER_LOG", log_path);
        env.set("KAVEX_UPDATER_SLEEP", "0");
        env.unset("KAVEX_UPDATER_STATUS");
        env.unset("KAVEX_UPDATER_STAMP");
    }
    void TearDown() override {
        kavex_test::reaper_fixture::TearDown();
        pel::pel_io = nullptr;
        queue.reset();
    }

    // Records the runner's signals in the order they came.
    void watch(pel::pel_update_t& updater) {
        updater.sig_started.connect([this]() { events.push_back("started"); });
        updater.sig_finished.connect([this]() { events.push_back("finished"); });
        updater.sig_exited.connect([this](int status) { events.push_back("exited " + std::to_string(status)); });
    }
    bool ended() const { return !events.empty() && events.back().compare(0, 6, "exited") == 0; }

    std::unique_ptr<pel::pel_io_t> queue;
    cmdtest::temp_dir_t dir;
    std::string log_path;
    env_guard_t env;
    std::vector<std::string> events;
};

} // namespace

TEST_F(Updater, RunsTheScriptOnceAtATime) {
    // The script stays until it is stopped.
    env.set("KAVEX_UPDATER_SLEEP", "600");
    pel::pel_update_t updater;
    watch(updater);
    kavex_test::log_capture log(7);

    updater.start(pel::pel_update_t::normal);
    EXPECT_TRUE(updater.active());
    updater.start(pel::pel_update_t::after_agent);
    EXPECT_TRUE(log.has(LOG_WARNING, "updater already started"));
    ASSERT_TRUE(run_until([&]() { return lines_of(log_path).size() == 1; }));
    updater.stop();
    ASSERT_TRUE(run_until([&]() { return ended(); }));
    run_pending();

    EXPECT_EQ(1u, lines_of(log_path).size());
    EXPECT_EQ((std::vector<std::string>{"started", "finished", "exited 15"}), events);
    EXPECT_FALSE(updater.active());
}

TEST_F(Updater, SuccessReportsUpdatedBases) {
    env.set("KAVEX_UPDATER_STAMP", "yes");
    const std::string stamp = std::string(getenv("HOME")) + "/.kavex/bases/timestamp";
    std::remove(stamp.c_str());
    pel::pel_update_t updater;
    watch(updater);
    kavex_test::log_capture log(7);

    updater.start(pel::pel_update_t::normal);
    ASSERT_TRUE(run_until([&]() { return ended(); }));
    EXPECT_EQ((std::vector<std::string>{"started", "finished", "exited 0"}), events);
    EXPECT_TRUE(log.has(LOG_INFO, "Bases have been updated."));

    const std::vector<std::string> runs = lines_of(log_path);
    ASSERT_EQ(1u, runs.size());
    EXPECT_EQ("", field(runs[0], "args"));
    EXPECT_FALSE(lines_of(stamp).empty());
}

TEST_F(Updater, FailureIsLoggedWithTheRawStatusAndANewRunIsPossible) {
    env.set("KAVEX_UPDATER_STATUS", "1");
    pel::pel_update_t updater;
    watch(updater);
    kavex_test::log_capture log(7);

    updater.start(pel::pel_update_t::normal);
    ASSERT_TRUE(run_until([&]() { return ended(); }));
    EXPECT_EQ((std::vector<std::string>{"started", "finished", "exited 256"}), events);
    EXPECT_TRUE(log.has(LOG_INFO, "Updater finished (status: 256)"));

    // An unknown mode leaves the command as it was.
    events.clear();
    updater.start(static_cast<pel::pel_update_t::update_mode_t>(7));
    ASSERT_TRUE(run_until([&]() { return ended(); }));
    EXPECT_EQ(2u, lines_of(log_path).size());
}

TEST_F(Updater, StopEndsTheScriptAndItsChild) {
    env.set("KAVEX_UPDATER_SLEEP", "600");
    pel::pel_update_t updater;
    watch(updater);

    updater.start(pel::pel_update_t::normal);
    ASSERT_TRUE(run_until([&]() { return lines_of(log_path).size() == 1; }));
    const std::string line = lines_of(log_path)[0];
    updater.stop();
    ASSERT_TRUE(run_until([&]() { return ended(); }));
    EXPECT_EQ((std::vector<std::string>{"started", "finished", "exited 15"}), events);
    // The script and its own child went with the process group.
    for (const char* key : {"pid", "child"}) {
        const std::string pid = field(line, key);
        ASSERT_FALSE(pid.empty()) << key;
        EXPECT_TRUE(run_until([&]() { return process_ended(pid); })) << key;
    }
}
