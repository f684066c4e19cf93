// One start of kavex-pel asking for a scan of more paths than one command to
// the running program carries (twelve thousand files with long names): the
// start hands them over in several commands, and the running program scans
// them as the one request they are, whether it was idle or scanning. Judged
// from outside: the stand-in daemon's record of requests, the journal and
// the program's log.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "one_request.h"
#include "pel_program.h"
#include "sockets/ipc_command.h"
#include "warlin_stand_in.h"

namespace {

using endtoend::eventually;
using pel_test::exit_code;
using pel_test::pel_program_t;
using pel_test::read_file;

const char marker[] = "KAVEX-TEST-INFECTED";
const char already[] = "Kavex for Linux already started";

class OneStartOfTwelveThousandFiles : public endtoend::one_request_test_t {
protected:
    static constexpr size_t count = 12000;
    static constexpr unsigned long first = 100000;

    void SetUp() override {
        one_request_test_t::SetUp();
        const std::string dir = home_.path + "/Documents";
        ASSERT_EQ(0, ::mkdir(dir.c_str(), 0700));
        // Paths of about 110 bytes: twelve thousand of them are more than one
        // command to the program carries, and still fit one command line.
        const size_t fixed = dir.size() + 1 + std::to_string(first).size() + 4;
        const size_t length = fixed + 20 < 110 ? 110 - fixed : 20;
        std::string name;
        while (name.size() < length)
            name += "minutes of the regional meeting ";
        stem_ = dir + "/" + name.substr(0, length);
        args_ = {"--scan"};
        size_t bytes = 0;
        for (size_t i = 0; i < count; ++i) {
            args_.push_back(stem_ + std::to_string(first + i) + ".txt");
            write(args_.back(), marked_.count(i) ? std::string("header ") + marker + " trailer\n" : "x\n");
            bytes += args_.back().size() + 1;
        }
        ASSERT_GT(bytes, kavex::ipc::max_command_bytes) << "the paths fit one command";
    }

    // Every file was asked for exactly once, the start handed each of its
    // commands over, the journal holds `scans` ends and nothing lost; the
    // threats are among the results.
    void expect_one_request(size_t scans) {
        const std::vector<unsigned> times = times_asked(stem_, first, count);
        EXPECT_EQ(count, static_cast<size_t>(std::count(times.begin(), times.end(), 1u)))
            << "files not asked for exactly once; never asked: " << std::count(times.begin(), times.end(), 0u);
        for (const char* failure : {"ERROR  : cannot connect to", "output stream error", "handler: cmd", "scan: part"})
            EXPECT_EQ(0u, logged_count(failure)) << failure;
        EXPECT_EQ(scans, scans_finished());
        const std::string journal = kept(".journal");
        EXPECT_EQ(std::string::npos, journal.find("did not reach the program")) << journal;
        const std::string results = kept(".results");
        for (size_t i : marked_)
            EXPECT_NE(std::string::npos, results.find(args_[1 + i])) << args_[1 + i];
    }

    const std::set<size_t> marked_ = {0, count / 2, count - 1};
    std::string stem_;
    // "--scan" and the files.
    std::vector<std::string> args_;
};

TEST_F(OneStartOfTwelveThousandFiles, HandedToTheIdleProgramIsOneScan) {
    start();
    pel_program_t second(home_, args_);
    EXPECT_EQ(0, exit_code(second.wait_exit()));
    EXPECT_EQ(0u, wait_for_scans(1)) << "a question about scans waiting";
    stop_and_expect_saved();
    expect_one_request(1);
}

// The program scans a file that the daemon reads until the test writes to it
// once the start hands its files over; that scan ends while they come. The
// start's files wait behind it as one request, offered once if that scan
// still runs when the request is whole.
TEST_F(OneStartOfTwelveThousandFiles, HandedToAScanningProgramIsOneScanAfterTheRunningOne) {
    const std::string fifo = home_.path + "/slow to read";
    ASSERT_EQ(0, ::mkfifo(fifo.c_str(), 0600));
    start();
    pel_program_t slow(home_, {"--scan", fifo});
    EXPECT_EQ(0, exit_code(slow.wait_exit()));
    ASSERT_TRUE(eventually([&] { return read_file(home_.requests()).find(fifo) != std::string::npos; }));
    const size_t second_starts = logged_count(already);

    pel_program_t second(home_, args_);
    EXPECT_TRUE(eventually([&] { return logged_count(already) > second_starts; }));
    // The daemon reads the file to its end.
    std::ofstream(fifo).flush();
    EXPECT_EQ(0, exit_code(second.wait_exit()));
    EXPECT_LE(wait_for_scans(2), 1u) << "questions between the commands of one start";
    stop_and_expect_saved();
    expect_one_request(2);
}

using OneRequest = endtoend::one_request_test_t;

// One command of a start's three never reached the program (the start was
// killed as it handed them over): once the program stops waiting for it, it
// scans what came as one request, and the journal says in files what is not
// scanned. The wait is shortened, and still far longer than the time between
// the two commands that came.
TEST_F(OneRequest, ACommandThatNeverCameIsToldInFiles) {
    const std::vector<std::string> came = {home_.path + "/first.txt", home_.path + "/last.txt"};
    for (const std::string& path : came)
        write(path, "x\n");
    start({"--tray"}, {"KAVEX_TEST_PARTS_WAIT_MS=15000"});
    for (size_t i = 0; i < came.size(); ++i)
        ASSERT_EQ("no reply", warlin_test::send_command({"--send", "local:" + command_socket(), "scan",
                                                         "args=" + came[i], "part=0a1b2c3d:1:1",
                                                         "piece=" + std::to_string(1 + 2 * i) + ":3", "files=12000"}));
    EXPECT_EQ(0u, wait_for_scans(1));
    EXPECT_NE(std::string::npos,
              kept(".journal").find("11998 files picked for one scan did not reach the program and are not scanned."))
        << kept(".journal");
    const std::string requests = read_file(home_.requests());
    for (const std::string& path : came)
        EXPECT_NE(std::string::npos, requests.find(path)) << requests;
}

} // namespace
