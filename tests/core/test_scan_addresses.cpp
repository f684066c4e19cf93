// Paths and file addresses asked for with --scan in the running program as
// an ordinary user, at the start that becomes the program and handed over to
// the running one: a path that holds "file:///" names the file it says, '%'
// and all, and a file address with a malformed escape, an escaped '/', a
// zero byte or a desktop address that is no desktop folder is refused, the
// person told which and why, never read as another name. Judged by the
// stand-in daemon's record of requests. Each start in a child process of
// its own (see app_child.h).
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "app_child.h"
#include "base/scan_path_error.h"
#include "base/su_stand_ins.h"
#include "base/values.h"
#include "conf/conf_opt_value.h"
#include "conf/pel_conf.h"
#include "core/failed_start.h"
#include "core/pel_main.h"
#include "journaled.h"
#include "pel_program.h"
#include "scanner/pel_scanner.h"
#include "sockets/pel_ipc.h"
#include "user_engine_home.h"

namespace {

using namespace app_test;
using kavex_test::other_uid;
using pel_test::read_file;

// The daemon's record holds each path it was asked about after its length,
// four bytes in network order: a name is found there only as a whole.
bool asked(const std::string& requests, const std::string& path) {
    const uint32_t n = static_cast<uint32_t>(path.size());
    const char length[] = {char(n >> 24), char(n >> 16), char(n >> 8), char(n)};
    return requests.find(std::string(length, 4) + path) != std::string::npos;
}

// Malformed escapes, and the file each would have named, read as the
// percent sign and what strtol makes of the two characters after it.
struct escape_t {
    const char* escape;
    const char* read_as;
    const char* reason;
};
const escape_t escapes[] = {
    {"%00", "ab", "\"%00\" stands for a zero byte, which no file name can hold"},
    {"%zz", "ab", "\"%zz\" is no escape: a percent sign must be followed by two hexadecimal digits"},
    {"%2g",
     "a\x02"
     "b",
     "\"%2g\" is no escape"},
    {"%-1",
     "a\xff"
     "b",
     "\"%-1\" is no escape"},
    // An escaped '/' would name a file of another folder: "a/../b".
    {"%2F..%2F", "b", "\"%2F\" stands for a slash, which no file name can hold"},
    {"%2f..%2f", "b", "\"%2f\" stands for a slash"},
};

// Desktop addresses that are none of its folders, though they hold the word
// of one, and the reason each is refused.
struct desktop_t {
    const char* address;
    const char* reason;
};
const char* const desktop_reason =
    "of the desktop's addresses only x-nautilus-desktop:///computer and x-nautilus-desktop:///home name folders";
// Read as the home folder before.
const desktop_t homework = {"x-nautilus-desktop:///homework.txt", desktop_reason};
// Read as "/".
const desktop_t computers = {"x-nautilus-desktop:///computers.txt", desktop_reason};

// The user's folder "t", where a file named "a%20b" lies in a folder named
// "file:" beside one named "a b", and the files the malformed escapes would
// have named: each holds the stand-in's marker.
struct scan_home_t : user_engine_home_t {
    scan_home_t() : user_engine_home_t({}) {
        ::mkdir(dir.c_str(), 0755);
        ::mkdir((dir + "/file:").c_str(), 0755);
        ::mkdir((dir + "/a").c_str(), 0755);
        for (const std::string& name : {std::string("file:/a%20b"), std::string("file:/a b")})
            std::ofstream(dir + "/" + name) << "head KAVEX-TEST-INFECTED tail\n";
        for (const escape_t& e : escapes)
            std::ofstream(dir + "/" + e.read_as) << "head KAVEX-TEST-INFECTED tail\n";
    }
    // The address of the malformed escape's file.
    std::string address(const escape_t& e) const { return "file://" + dir + "/a" + e.escape + "b"; }
    const std::string dir = path + "/t";
};

// A second start of the staged program, as a desktop without a display
// starts it: it hands its request over, or fails at once with its log line.
std::vector<std::string> second_start(const user_engine_home_t& home, const std::string& argument) {
    return {"/usr/bin/env",
            "-u",
            "DISPLAY",
            "HOME=" + home.path,
            "KAVEX_TEST_START_PAUSE_MS=0",
            std::string(KAVEX_STAGING_ROOT) + "/opt/kavex/kavex-pel",
            "--scan",
            argument};
}

TEST(ScanAddresses, APathHoldingAFileUriIsScannedAsNamedAtTheFirstStart) {
    scan_home_t home;
    const std::string named = home.dir + "/file:/a%20b";
    EXPECT_TRUE(app_passes(
        home.path, {"--tray", "--scan", home.dir + "/file:///a%20b"},
        [&] {
            ASSERT_TRUE(run_until([&] { return asked(read_file(home.requests()), named); }));
            ASSERT_TRUE(run_until([] { return !pel::pel_scanner->is_active(); }));
            EXPECT_FALSE(asked(read_file(home.requests()), home.dir + "/file:/a b"));
        },
        as_user_from_the_start(home)));
}

// The start stops, as a start with a path that cannot be found does: the
// person is told in a box which address and why (failed_start_box).
TEST(ScanAddresses, AFileAddressWithAMalformedEscapeStopsTheFirstStartSayingWhy) {
    scan_home_t home;
    for (const escape_t& e : escapes) {
        SCOPED_TRACE(e.escape);
        const std::string address = home.address(e);
        EXPECT_TRUE(child_passed(run_child(home.path, {"--tray", "--scan", address}, [&](int& argc, char**& argv) {
            as_user_from_the_start(home)();
            try {
                pel::pel_main()->init(argc, argv);
                ADD_FAILURE() << "started; scans " << pel::pel_main()->conf()->cmd_options.scan_paths.back();
            } catch (const pel::scan_path_error_t& e_) {
                EXPECT_EQ(address, e_.path());
                EXPECT_EQ(0u, e_.bad_address().find(e.reason)) << e_.bad_address();
                const pel::failed_start_t told = pel::failed_start_t::of(e_);
                EXPECT_EQ(pel::failed_start_t::bad_scan_address, told.kind);
                EXPECT_EQ(address, told.where);
                EXPECT_EQ(e_.bad_address(), told.reason);
            }
        })));
        EXPECT_FALSE(asked(read_file(home.requests()), home.dir + "/" + e.read_as));
    }
    for (const desktop_t& d : {homework, computers}) {
        SCOPED_TRACE(d.address);
        EXPECT_TRUE(child_passed(run_child(home.path, {"--tray", "--scan", d.address}, [&](int& argc, char**& argv) {
            as_user_from_the_start(home)();
            try {
                pel::pel_main()->init(argc, argv);
                ADD_FAILURE() << "started; scans " << pel::pel_main()->conf()->cmd_options.scan_paths.back();
            } catch (const pel::scan_path_error_t& e_) {
                EXPECT_EQ(d.address, e_.path());
                EXPECT_EQ(d.reason, e_.bad_address());
                EXPECT_EQ(pel::failed_start_t::bad_scan_address, pel::failed_start_t::of(e_).kind);
            }
        })));
    }
}

TEST(ScanAddresses, TheRunningProgramIsHandedThePathAsNamedAndNothingForAMalformedEscape) {
    scan_home_t home;
    // Started before the program: it forks.
    const kavex_test::su_root_bridge_t person(other_uid);
    EXPECT_TRUE(app_passes(
        home.path, {"--tray"},
        [&] {
            ASSERT_TRUE(run_until([] { return pel::pel_scanner->enabled(); }));
            for (const escape_t& e : escapes)
                EXPECT_EQ(1, person.run(second_start(home, home.address(e)))) << e.escape;
            EXPECT_EQ(1, person.run(second_start(home, homework.address)));
            // A zero byte cannot be on a command line, but on the command
            // socket: every system call would read the name only up to it.
            const std::string zero = home.dir + "/ab" + std::string(1, '\0') + "/x";
            kavex::ipc::pel_ipc_t("local:" + pel::values::pel_socket(), 10000)
                .scan(conf_opt_value_t::get_string_from_vector({zero}));
            EXPECT_TRUE(journaled(pel::notify::errors, "Scanner",
                                  "Not scanned, not a file address Kavex for Linux can read: " + home.dir +
                                      "/ab\\x00/x - a zero byte is in it, which no file name can hold"));
            EXPECT_EQ(0, person.run(second_start(home, home.dir + "/file:///a%20b")));
            // Handed over in order: once the last is scanned, none before it
            // is on its way.
            ASSERT_TRUE(run_until([&] { return asked(read_file(home.requests()), home.dir + "/file:/a%20b"); }));
            ASSERT_TRUE(run_until([] { return !pel::pel_scanner->is_active(); }));
            const std::string requests = read_file(home.requests());
            // Nor was the home folder scanned for the desktop address.
            EXPECT_FALSE(asked(requests, home.dir + "/file:/a b"));
            for (const escape_t& e : escapes)
                EXPECT_FALSE(asked(requests, home.dir + "/" + e.read_as)) << e.escape;
            EXPECT_EQ(std::string::npos, requests.find(zero));
        },
        as_user_from_the_start(home)));
}

} // namespace
