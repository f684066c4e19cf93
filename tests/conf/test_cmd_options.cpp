/*
 * Tests how pel_conf_t turns a command line into cmd_options: every short and long option, the
 * hidden options, rejected options and stray words, scan paths resolved against a real directory
 * tree, and the merge of those options into the stored settings. The CmdOptions fixture builds an
 * argv from strings and hands it to init_cmd_options, and parse_error turns a thrown pel_error_t
 * into its text. ScanPaths adds a temporary tree with HOME set inside it. Tests that run a table
 * of cases copy cmd_options from a new pel_conf_t before each parse, so a value set by one row
 * cannot satisfy the next row's check.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cerrno>
#include <functional>
#include <string>
#include <vector>

#include "base/do_main_iteraction.h"
#include "base/env_guard.h"
#include "base/file_util.h"
#include "base/path_utils.h"
#include "base/pel_error.h"
#include "base/scan_path_error.h"
#include "base/temp_dir.h"
#include "conf/pel_conf.h"
#include "desktop/session_id.h"
#include "log_capture.h"

namespace {

// Parses a command line into a fresh settings object.
class CmdOptions : public ::testing::Test {
protected:
    // Iteration mode lives in a process-wide instance, so it is cleared both before and after each
    // test; otherwise a test that turns it on with -i would leave it on for the tests that follow.
    void SetUp() override { pel::do_main_iteraction_t::instance()->iteration_mode = false; }
    void TearDown() override { pel::do_main_iteraction_t::instance()->iteration_mode = false; }

    // Puts a program name in front as argv[0], as a real start would, then points argv_ into the
    // strings of words_; argv_ ends in a null pointer like a real argv, while argc counts only the
    // words.
    void parse(const std::vector<std::string>& args) {
        words_ = {"kavex-pel"};
        words_.insert(words_.end(), args.begin(), args.end());
        argv_.clear();
        // &w[0] gives a writable char* into each string, so words_ must not be changed while argv_
        // is in use, or these pointers would dangle.
        for (std::string& w : words_)
            argv_.push_back(&w[0]);
        argv_.push_back(nullptr);
        // The parse writes into conf_.cmd_options, which lives for the whole test, so tests that
        // parse more than once reset it themselves where a clean start matters.
        conf_.init_cmd_options(static_cast<int>(words_.size()), argv_.data());
    }

    // The text of the pel_error_t the parse throws; "" when it succeeds.
    std::string parse_error(const std::vector<std::string>& args) {
        // An empty result means no pel_error_t was thrown; any other exception passes on to the
        // caller.
        try {
            parse(args);
        } catch (const pel::pel_error_t& e) {
            return e.what();
        }
        return "";
    }

    // The settings under test, shared by every parse within one test.
    pel::pel_conf_t conf_;
    // Owns the characters that argv_ points into.
    std::vector<std::string> words_;
    std::vector<char*> argv_;
};

// One row of the option table: the words after the program name, and a check run on the parsed
// cmd_options.
struct option_case_t {
    std::vector<std::string> args;
    std::function<void(const pel::cmd_options_t&)> check;
};

TEST_F(CmdOptions, EveryOptionShortAndLong) {
    using opts_t = pel::cmd_options_t;
    // Each option appears in its short and long form, and an option with a value also appears as
    // --name=value; a value may hold spaces because it arrives as one argv word. --scan=unused
    // shows the text after '=' is dropped rather than taken as a path, -egtb shows bundled short
    // flags each set their own field and leave scan off, and the empty row pins the defaults.
    const option_case_t cases[] = {
        {{"-a", "local:/tmp/agent"}, [](const opts_t& o) { EXPECT_EQ("local:/tmp/agent", o.agent_address); }},
        {{"--agent", "unix:/tmp/agent"}, [](const opts_t& o) { EXPECT_EQ("unix:/tmp/agent", o.agent_address); }},
        {{"--agent=local:/a b"}, [](const opts_t& o) { EXPECT_EQ("local:/a b", o.agent_address); }},
        {{"-c", "/tmp/my.conf"}, [](const opts_t& o) { EXPECT_EQ("/tmp/my.conf", o.conf_file); }},
        {{"--conf=/tmp/my.conf"}, [](const opts_t& o) { EXPECT_EQ("/tmp/my.conf", o.conf_file); }},
        {{"-d", "debug"}, [](const opts_t& o) { EXPECT_EQ("debug", o.log_level); }},
        {{"--debug", "info"}, [](const opts_t& o) { EXPECT_EQ("info", o.log_level); }},
        {{"-e"}, [](const opts_t& o) { EXPECT_TRUE(o.es_mode); }},
        {{"--es"}, [](const opts_t& o) { EXPECT_TRUE(o.es_mode); }},
        {{"-g"}, [](const opts_t& o) { EXPECT_TRUE(o.guard); }},
        {{"--guard"}, [](const opts_t& o) { EXPECT_TRUE(o.guard); }},
        {{"-t"}, [](const opts_t& o) { EXPECT_TRUE(o.tray); }},
        {{"--tray"}, [](const opts_t& o) { EXPECT_TRUE(o.tray); }},
        {{"-b"}, [](const opts_t& o) { EXPECT_TRUE(o.backtrace); }},
        {{"--backtrace"}, [](const opts_t& o) { EXPECT_TRUE(o.backtrace); }},
        {{"-s"},
         [](const opts_t& o) {
             EXPECT_TRUE(o.scan);
             EXPECT_TRUE(o.scan_paths.empty());
         }},
        {{"--scan"},
         [](const opts_t& o) {
             EXPECT_TRUE(o.scan);
             EXPECT_TRUE(o.scan_paths.empty());
         }},
        {{"--scan=unused"},
         [](const opts_t& o) {
             EXPECT_TRUE(o.scan);
             EXPECT_TRUE(o.scan_paths.empty());
         }},
        {{"-egtb"},
         [](const opts_t& o) {
             EXPECT_TRUE(o.es_mode);
             EXPECT_TRUE(o.guard);
             EXPECT_TRUE(o.tray);
             EXPECT_TRUE(o.backtrace);
             EXPECT_FALSE(o.scan);
         }},
        {{},
         [](const opts_t& o) {
             EXPECT_FALSE(o.es_mode || o.guard || o.tray || o.backtrace || o.scan);
             EXPECT_TRUE(o.agent_address.empty() && o.conf_file.empty() && o.log_level.empty());
             EXPECT_TRUE(o.scan_paths.empty());
         }},
    };
    for (const option_case_t& c : cases) {
        // The empty row is labelled (none), since front() must not be called on an empty vector.
        SCOPED_TRACE(c.args.empty() ? std::string("(none)") : c.args.front());
        pel::pel_conf_t fresh;
        // Resetting to the defaults of a new pel_conf_t clears any flag the previous row turned
        // on.
        conf_.cmd_options = fresh.cmd_options;
        ASSERT_NO_THROW(parse(c.args));
        c.check(conf_.cmd_options);
    }
}

// -i and --iter appear nowhere in the usage text yet turn on the shared iteration mode and log
// that it is enabled; --sessionid stores the id where get_session_id reads it and logs it.
TEST_F(CmdOptions, HiddenOptions) {
    for (const char* form : {"-i", "--iter"}) {
        SCOPED_TRACE(form);
        // Cleared for each form, so the check proves that this form turned it on.
        pel::do_main_iteraction_t::instance()->iteration_mode = false;
        // Made inside the loop, so each form is checked only against its own log lines.
        kavex_test::log_capture log(7);
        parse({form});
        EXPECT_TRUE(pel::do_main_iteraction_t::instance()->iteration_mode);
        EXPECT_TRUE(log.has(4, "iteration mode is enabled"));
    }

    pel::do_main_iteraction_t::instance()->iteration_mode = false;
    kavex_test::log_capture log(7);
    parse({"--sessionid", "10a2b3c4d5"});
    EXPECT_EQ("10a2b3c4d5", pel::get_session_id());
    EXPECT_TRUE(log.has(7, "previous session id is 10a2b3c4d5"));
    // The '=' form replaces the earlier id even when another option follows it; the capture covers
    // both parses, and neither asks for iteration mode, so no enable line may appear.
    parse({"--sessionid=99x", "-t"});
    EXPECT_EQ("99x", pel::get_session_id());
    EXPECT_FALSE(log.has(4, "iteration mode is enabled"));
}

TEST_F(CmdOptions, BadOptionsAndStrayArguments) {
    // Each row must end in pel_error_t with the text "invalid command option". Unknown options,
    // missing values and values given to flags that take none log no error line here. Each stray
    // word that is neither an option nor a scan path logs its own "No such option" line, in order,
    // and the parse carries on past an unknown option to report them. --part needs --scan and the
    // form request:number:count; number 0, a number above count, a bare request and a fourth field
    // of 0 are all refused.
    const struct {
        std::vector<std::string> args;
        std::vector<std::string> logged;
    } cases[] = {
        {{"--bogus"}, {}},
        {{"-x", "-t"}, {}},
        {{"-a"}, {}},
        {{"--conf"}, {}},
        {{"--sessionid"}, {}},
        {{"--help=x"}, {}},
        {{"--es=1"}, {}},
        {{"/tmp"}, {"ERROR: No such option /tmp"}},
        {{"-t", "a", "--guard", "b c"}, {"ERROR: No such option a", "ERROR: No such option b c"}},
        {{"--bogus", "stray"}, {"ERROR: No such option stray"}},
        {{"--part"}, {}},
        {{"--part=5f3a:1:2"}, {"--part without --scan"}},
        {{"-s", "--part=5f3a:0:2"}, {"not a part of a scan: 5f3a:0:2"}},
        {{"-s", "--part=5f3a:3:2"}, {"not a part of a scan: 5f3a:3:2"}},
        {{"-s", "--part=5f3a"}, {"not a part of a scan: 5f3a"}},
        {{"-s", "--part=5f3a:1:2:0"}, {"not a part of a scan: 5f3a:1:2:0"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.front());
        kavex_test::log_capture log(7);
        EXPECT_EQ("invalid command option", parse_error(c.args));
        std::vector<std::string> errors;
        // Only lines logged at level 3 are compared, so other log output does not affect the
        // result.
        for (const auto& line : log.lines())
            if (line.first == 3)
                errors.push_back(line.second);
        EXPECT_EQ(c.logged, errors);
    }
}

// Scan paths are resolved against the file system, so a real tree is built. root_ holds the
// resolved form of the temporary directory, so the expected paths match resolved output. Names
// with a trailing space, a newline, a colon and a percent sign check that names are taken exactly
// as given.
class ScanPaths : public CmdOptions {
protected:
    void SetUp() override {
        CmdOptions::SetUp();
        root_ = pel_utils::realpath(dir_.path());
        for (const char* d : {"a", "b", "a/x", "a b", "home", "c", "c ", "c\n", "file:", "file:/a%20b", "ab"})
            mkdir((root_ + "/" + d).c_str(), 0700);
        // HOME points into the tree, so the desktop home address resolves to root_/home.
        env_.set("HOME", root_ + "/home");
    }

    temp_dir_t dir_;
    std::string root_;
    env_guard_t env_;
};

TEST_F(ScanPaths, RemainingArgumentsBecomeNormalisedPaths) {
    const std::string r = root_;
    const struct {
        std::vector<std::string> args;
        std::vector<std::string> paths;
    } cases[] = {
        {{"--scan", r + "/a", r + "/b"}, {r + "/a", r + "/b"}},
        {{r + "/a", "--scan", r + "/b"}, {r + "/a", r + "/b"}},
        {{"-s", r + "/a", r + "/a/x"}, {r + "/a"}},
        {{"-s", r + "/a/x", r + "/a/"}, {r + "/a"}},
        {{"--scan=x", r + "/b"}, {r + "/b"}},
        {{"-s", "file://" + r + "/a%20b"}, {r + "/a b"}},
        // A name is taken as given: "c " and "c\n" are not "c".
        {{"-s", "file://" + r + "/c%0A", r + "/c "}, {r + "/c\n", r + "/c "}},
        {{"-s", r + "/a/../b/", r + "/b"}, {r + "/b"}},
        {{"-s", "x-nautilus-desktop:///home", r + "/home"}, {r + "/home"}},
        {{"-s", r + "/a", "x-nautilus-desktop:///computer"}, {"/"}},
        {{"-ts", r + "/b", "-g"}, {r + "/b"}},
        // A path that holds "file:///" is a path, its '%' a part of a name.
        {{"-s", r + "/file:///a%20b"}, {r + "/file:/a%20b"}},
    };
    for (const auto& c : cases) {
        // The last word is used to label the row, since the first is often just the scan option.
        SCOPED_TRACE(c.args.back());
        pel::pel_conf_t fresh;
        conf_.cmd_options = fresh.cmd_options;
        ASSERT_NO_THROW(parse(c.args));
        EXPECT_TRUE(conf_.cmd_options.scan);
        EXPECT_EQ(c.paths, conf_.cmd_options.scan_paths);
    }
}

// A start the file manager made for one part of a large pick says which;
// a start without --part carries a whole request.
TEST_F(ScanPaths, OnePartOfARequest) {
    const std::string r = root_;
    // 5f3a09:2:7 gives the request, the part number and the part count; the remaining words are
    // still taken as the paths.
    parse({"--scan", "--part=5f3a09:2:7", r + "/a", r + "/b"});
    EXPECT_EQ("5f3a09", conf_.cmd_options.scan_part.request);
    EXPECT_EQ(2u, conf_.cmd_options.scan_part.number);
    EXPECT_EQ(7u, conf_.cmd_options.scan_part.count);
    EXPECT_EQ(0u, conf_.cmd_options.scan_part.files) << "the module did not say";
    EXPECT_EQ((std::vector<std::string>{r + "/a", r + "/b"}), conf_.cmd_options.scan_paths);

    // The module's count of the pick's files.
    pel::pel_conf_t counted;
    conf_.cmd_options = counted.cmd_options;
    // An optional fourth field is the file count, and it leaves the part count unchanged.
    parse({"--scan", "--part=5f3a09:2:7:20000", r + "/a"});
    EXPECT_EQ(7u, conf_.cmd_options.scan_part.count);
    EXPECT_EQ(20000u, conf_.cmd_options.scan_part.files);

    pel::pel_conf_t fresh;
    fresh.cmd_options.scan = false;
    conf_.cmd_options = fresh.cmd_options;
    parse({"--scan", r + "/a"});
    // Without --part the options must describe a whole request.
    EXPECT_TRUE(conf_.cmd_options.scan_part.whole());
}

TEST_F(ScanPaths, UnresolvablePathNamesTheArgumentAndTheReason) {
    const std::string r = root_;
    const struct {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{"--scan", "/does/not/exist"}, "/does/not/exist - No such file or directory"},
        {{"--scan", r + "/a", "file://" + r + "/no%20such"}, "file://" + r + "/no%20such - No such file or directory"},
        {{"-s", r + "/a/x/../../missing/x", r + "/b"}, r + "/a/x/../../missing/x - No such file or directory"},
        {{"-s", ""}, " - No such file or directory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        EXPECT_EQ(c.message, parse_error(c.args));
    }
}

// Whoever tells the person names the path as a person knows it, and whether
// it is missing or cannot be reached.
TEST_F(ScanPaths, AnUnresolvablePathCarriesTheLocalPathAndTheError) {
    const std::string r = root_;
    const struct {
        std::string argument;
        std::string path;
        int err;
    } cases[] = {
        {"file://" + r + "/no%20such", r + "/no such", ENOENT},
        {r + "/a/missing", r + "/a/missing", ENOENT},
        {"/etc/passwd/x", "/etc/passwd/x", ENOTDIR},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.argument);
        try {
            parse({"--scan", c.argument});
            // Reached only when the parse returns without throwing.
            ADD_FAILURE() << "no error";
        } catch (const pel::scan_path_error_t& e) {
            EXPECT_EQ(c.path, e.path());
            EXPECT_EQ(c.err, e.error_number());
        }
    }
}

// A file address that names no file stops the start, saying which argument
// and why: no other name is scanned in its place.
TEST_F(ScanPaths, AFileAddressThatNamesNoFileIsRefusedWithItsReason) {
    const std::string r = root_;
    // Malformed escapes, an escape for a zero byte, and a file address with a host are all
    // refused, even though the valid r/a comes before them. path() then returns the argument
    // unchanged, bad_address() starts with the reason, and what() joins the two with " - ".
    const struct {
        std::string argument;
        std::string reason;
    } cases[] = {
        {"file://" + r + "/a%00b", "\"%00\" stands for a zero byte"},
        {"file://" + r + "/a%zzb", "\"%zz\" is no escape"},
        {"file://" + r + "/a%2gb", "\"%2g\" is no escape"},
        {"file://" + r + "/a%-1b", "\"%-1\" is no escape"},
        {"file://localhost" + r + "/ab", "only a file:/// address names a file of this computer"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.argument);
        pel::pel_conf_t fresh;
        conf_.cmd_options = fresh.cmd_options;
        try {
            parse({"--scan", r + "/a", c.argument});
            // If the parse succeeds, the failure names the last path it took.
            ADD_FAILURE() << "scans " << conf_.cmd_options.scan_paths.back();
        } catch (const pel::scan_path_error_t& e) {
            EXPECT_EQ(c.argument, e.path());
            EXPECT_EQ(0u, e.bad_address().find(c.reason)) << e.bad_address();
            EXPECT_EQ(c.argument + " - " + e.bad_address(), e.what());
        }
    }
}

TEST_F(CmdOptions, MergeLaysTheCommandLineOverTheSettings) {
    // merge_options lays the command-line values that were given over the settings and leaves the
    // rest alone; backtrace always takes the command-line flag, so it drops to false when -b is
    // absent.
    conf_.user_conf_path = "/home/u/.kavex/kavex-pel.conf";
    conf_.ScanPathes = {"/home/u"};
    conf_.AgentAddress = "local:/var/agent";
    conf_.backtrace = true;

    // Nothing given: the settings stay; the backtrace flag always follows.
    conf_.merge_options();
    EXPECT_EQ("/home/u/.kavex/kavex-pel.conf", conf_.user_conf_path);
    EXPECT_EQ(std::vector<std::string>{"/home/u"}, conf_.ScanPathes);
    EXPECT_EQ("local:/var/agent", conf_.AgentAddress);
    EXPECT_FALSE(conf_.backtrace);

    // The paths to scan are this start's alone: never laid over the
    // stored scan targets.
    parse({"-c", "/tmp/my.conf", "-a", "unix:/tmp/agent", "-b", "-s", "/tmp", "/"});
    conf_.merge_options();
    EXPECT_EQ("/tmp/my.conf", conf_.user_conf_path);
    EXPECT_EQ(std::vector<std::string>{"/home/u"}, conf_.ScanPathes);
    // /tmp lies under /, so only / remains, and it stays in cmd_options.
    EXPECT_EQ(std::vector<std::string>{"/"}, conf_.cmd_options.scan_paths);
    EXPECT_EQ("unix:/tmp/agent", conf_.AgentAddress);
    EXPECT_TRUE(conf_.backtrace);
}

// The file named is read and stored, with the agent's address given; the
// paths to scan given with them are this start's alone and never stored.
TEST_F(CmdOptions, ConfigurationFileGivenIsReadAndStoredWithoutThePathsToScan) {
    // Order matters here. The first merge sets user_conf_path from --conf, so init_config reads
    // that file. The second merge then lays the command line back over what the file set, so the
    // --agent address wins. Read afresh after store_config, the file holds that address and still
    // its own ScanPathes, not /tmp.
    temp_dir_t dir;
    const std::string path = dir / "my.conf";
    // The two paths are separated by a comma, and the space in the second one is part of its name.
    write_text(path, "#version: 2\nScanPathes = /srv/a,/srv/b c\n");
    parse({"--conf", path, "--agent=local:/tmp/from-command-line", "--scan", "/tmp"});
    conf_.merge_options();
    conf_.init_config(conf_.user_conf_path);
    conf_.merge_options();
    EXPECT_EQ("local:/tmp/from-command-line", conf_.AgentAddress);
    conf_.store_config(false);

    pel::pel_conf_t again;
    again.init_config(path);
    EXPECT_EQ("local:/tmp/from-command-line", again.AgentAddress);
    EXPECT_EQ((std::vector<std::string>{"/srv/a", "/srv/b c"}), again.ScanPathes);
}

} // namespace
