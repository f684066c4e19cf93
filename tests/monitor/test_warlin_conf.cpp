/*
 * Tests the monitor's settings class, which reads a user file layered over a packaged defaults
 * file, checks numbers and yes/no words with logged warnings, stores every key back under the
 * current version, raises a change signal, and can take excluded paths from an agent layer. Most
 * tests write a small file into the temp dir, call init_config on it and then check the members
 * and the lines caught by log_recorder_t. A store is checked by reading the file back into a fresh
 * object. The packaged values are found by calling init_config on a file that does not exist.
 */
#include <gtest/gtest.h>

#include <syslog.h>

#include <set>
#include <sstream>

#include "base/pel_error.h"
#include "base/values.h"
#include "conf/conf_test_support.h"
#include "monitor/warlin_conf.h"
#include "kavex_test_paths.h"

using namespace conf_test;

namespace {

typedef std::vector<std::string> items_t;
typedef std::map<std::string, std::string> params_t;

// The full key set. It is compared as a set with both the packaged file and a freshly stored file,
// so order and repeats do not matter. A key added to or dropped from the settings must be changed
// here too, or both of those tests fail.
const char* const all_keys[] = {"Address",
                                "Log",
                                "Level",
                                "SendEmail",
                                "MailCommand",
                                "MailTemplate",
                                "HostMaster",
                                "PidFile",
                                "MaxFileSizeToScan",
                                "MakeBackup",
                                "Socket",
                                "MainSocket",
                                "PelSocket",
                                "CheckArchives",
                                "CheckEMailFiles",
                                "ScanFileTimeout",
                                "InfectedFiles",
                                "SuspiciousFiles",
                                "IncurableFiles",
                                "ActionAdware",
                                "ActionDialers",
                                "ActionJokes",
                                "ActionRiskware",
                                "ActionHacktools",
                                "IncludedPaths",
                                "ExcludedPaths",
                                "ExternalProgram"};

// The keys of a file, in the order they appear.
std::vector<std::string> keys_of(const std::string& text) {
    // The keys are collected in file order, and repeats are kept.
    std::vector<std::string> keys;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        // A line counts when it is not empty, does not start with '#', and holds " =". The key is
        // the text before the first " =". For example, "Level = debug" gives "Level" and
        // "#version: 3" is skipped. A line written as "Level=debug" would not be counted.
        const auto eq = line.find(" =");
        if (!line.empty() && line[0] != '#' && eq != std::string::npos)
            keys.push_back(line.substr(0, eq));
    }
    return keys;
}

// PelSocket is expected to hold this value whatever the file says: this user's kavex_dir followed
// by "/.kavex-pel".
std::string own_socket() { return "local:" + pel::values::kavex_dir() + "/.kavex-pel"; }

} // namespace

TEST(WarlinConf, ConstructionReadsNothing) {
    // Only the version is set at construction. Every member read from a file stays empty, false or
    // zero until init_config runs.
    const pel::warlin_conf_t conf;
    EXPECT_EQ(3, conf.get_version());
    EXPECT_TRUE(conf.PidFile.empty());
    EXPECT_TRUE(conf.PelSocket.empty());
    EXPECT_FALSE(conf.SendEmail);
    EXPECT_FALSE(conf.MakeBackup);
    EXPECT_EQ(0, conf.MaxFileSizeToScan);
    EXPECT_EQ(0, conf.ScanFileTimeout);
    EXPECT_TRUE(conf.ExcludedPaths.empty());
}

TEST(WarlinConf, PackagedDefaultsHoldEveryKeyAndKnownActionWords) {
    const std::string packaged = pel::warlin_conf_t::default_conf_path();
    EXPECT_EQ(std::string(KAVEX_STAGING_ROOT) + "/opt/kavex/doc/kavex-pel/kavex-warlin.conf", packaged);
    const std::vector<std::string> keys = keys_of(read_text(packaged));
    EXPECT_EQ(std::set<std::string>(std::begin(all_keys), std::end(all_keys)),
              std::set<std::string>(keys.begin(), keys.end()));

    pel::warlin_conf_t conf;
    log_recorder_t log(7);
    // The user file is missing here but the packaged copy exists, so nothing is logged. The later
    // test shows that an exception is thrown only when both files are missing.
    conf.init_config(temp_dir() + "/missing.conf");
    EXPECT_FALSE(log.any_contains("Cannot read"));
    EXPECT_TRUE(conf.check_version(packaged));
    // The words the settings window can show, in any letter case.
    const std::set<std::string> known = {"pass",     "ignore", "report", "move", "quarantine",
                                         "truncate", "delete", "remove", "cure"};
    for (const std::string* word :
         {&conf.InfectedFiles, &conf.SuspiciousFiles, &conf.IncurableFiles, &conf.ActionAdware, &conf.ActionDialers,
          &conf.ActionJokes, &conf.ActionRiskware, &conf.ActionHacktools})
        EXPECT_TRUE(known.count(*word)) << *word;
    // Where the stand-in monitor of this build listens.
    const std::string run = std::string(KAVEX_STAGING_ROOT) + "/var/kavex/run/";
    EXPECT_EQ(run + "kavex-warlin.pid", conf.PidFile);
    EXPECT_EQ("local:" + run + ".warlin", conf.Socket);
    EXPECT_EQ("local:" + run + ".warlin-main", conf.MainSocket);
    EXPECT_EQ(own_socket(), conf.PelSocket);
}

TEST(WarlinConf, UserFileOverridesThePackagedValuesKeyByKey) {
    const std::string path = temp_dir() + "/kavex-warlin.conf";
    write_text(path,
               "#version: 3\nLevel = debug\nExcludedPaths = /a,\"/b c\"\nSendEmail = yes\n"
               "ScanFileTimeout = 7\nInfectedFiles = cure\nPelSocket = local:/tmp/elsewhere\n");
    pel::warlin_conf_t packaged;
    // This object reads no user file, so it holds just the packaged values. It is the baseline for
    // the keys the user file lacks.
    packaged.init_config(temp_dir() + "/none.conf");

    pel::warlin_conf_t conf;
    conf.init_config(path);
    EXPECT_EQ(path, conf.conf_path_in_use);
    EXPECT_EQ("debug", conf.Level);
    EXPECT_EQ(items_t({"/a", "/b c"}), conf.ExcludedPaths);
    EXPECT_TRUE(conf.SendEmail);
    EXPECT_EQ(7, conf.ScanFileTimeout);
    EXPECT_EQ("cure", conf.InfectedFiles);
    // Keys the user's file lacks keep the packaged values.
    EXPECT_EQ(packaged.HostMaster, conf.HostMaster);
    EXPECT_EQ(packaged.MailCommand, conf.MailCommand);
    EXPECT_EQ(packaged.Socket, conf.Socket);
    EXPECT_EQ(packaged.IncludedPaths, conf.IncludedPaths);
    // The monitor always learns this user's own command socket.
    EXPECT_EQ(own_socket(), conf.PelSocket);
}

TEST(WarlinConf, FileOfAnOlderVersionIsReplacedAtTheNextStore) {
    const std::string path = temp_dir() + "/kavex-warlin.conf";
    write_text(path, "#version: 2\nLevel = debug\nPelSocket = local:/tmp/elsewhere\nStray = 1\n");
    pel::warlin_conf_t packaged;
    packaged.init_config(temp_dir() + "/none.conf");

    pel::warlin_conf_t conf;
    conf.init_config(path);
    // A file with "#version: 2" is not read at all. Its "debug" is ignored and the packaged Level
    // stays.
    EXPECT_EQ(packaged.Level, conf.Level);

    // The store rewrites the whole file. It starts with the version 3 header, gets mode 0600, and
    // drops both the unknown "Stray" key and the foreign PelSocket.
    conf.store_config(false);
    const std::string text = read_text(path);
    EXPECT_EQ(0u, text.find("#version: 3\n"));
    EXPECT_EQ(0600u, file_mode(path));
    EXPECT_NE(std::string::npos, text.find("\nPelSocket = " + own_socket() + "\n"));
    EXPECT_NE(std::string::npos, text.find("\nLevel = " + packaged.Level + "\n"));
    EXPECT_EQ(std::string::npos, text.find("Stray"));
    EXPECT_EQ(std::string::npos, text.find("elsewhere"));

    // Read back, the stored file is the user's file now.
    pel::warlin_conf_t again;
    again.init_config(path);
    EXPECT_EQ(conf.ExcludedPaths, again.ExcludedPaths);
    EXPECT_EQ(conf.MaxFileSizeToScan, again.MaxFileSizeToScan);
}

TEST(WarlinConf, StoreWritesEveryKeyOfTheMembers) {
    const std::string path = temp_dir() + "/kavex-warlin.conf";
    pel::warlin_conf_t conf;
    conf.init_config(path);
    conf.ExternalProgram = "/usr/bin/notify-me";
    conf.ExcludedPaths = {"/x, y", "/z"};
    conf.MaxFileSizeToScan = 12;
    conf.CheckEMailFiles = true;
    conf.store_config(true);

    const std::vector<std::string> keys = keys_of(read_text(path));
    EXPECT_EQ(std::set<std::string>(std::begin(all_keys), std::end(all_keys)),
              std::set<std::string>(keys.begin(), keys.end()));
    pel::warlin_conf_t back;
    back.init_config(path);
    EXPECT_EQ("/usr/bin/notify-me", back.ExternalProgram);
    // The folders that are always excluded are stored with the list.
    EXPECT_EQ(items_t({"/x, y", "/z", "/proc", "/dev"}), back.ExcludedPaths);
    EXPECT_EQ(12, back.MaxFileSizeToScan);
    EXPECT_TRUE(back.CheckEMailFiles);
}

// The size may hold a fraction, cut toward zero; anything that is not a
// number the settings window can set reads as the packaged value, with a
// warning.
TEST(WarlinConf, NumbersReadAsTheSettingsWindowCanSetThem) {
    // The size accepts a fraction, which is cut toward zero, in the range 0 to 10485760 with a
    // default of 0. The timeout must be a whole number from 0 to 1440, with a default of 60. The
    // untouched key in each case shows its packaged value.
    const struct {
        const char* line;
        int size;
        int timeout;
        const char* warning;
    } cases[] = {
        {"MaxFileSizeToScan = 2.9", 2, 60, nullptr},
        {"MaxFileSizeToScan = 17", 17, 60, nullptr},
        {"MaxFileSizeToScan = 10485760", 10485760, 60, nullptr},
        {"ScanFileTimeout = 0", 0, 0, nullptr},
        {"ScanFileTimeout = 1440", 0, 1440, nullptr},
        // Empty, as a person or an older version left it: the packaged
        // value, and no warning.
        {"MaxFileSizeToScan = ", 0, 60, nullptr},
        {"ScanFileTimeout = ", 0, 60, nullptr},
        {"MaxFileSizeToScan = ,", 0, 60, "MaxFileSizeToScan = ',' is not a number from 0 to 10485760; the default 0"},
        {"MaxFileSizeToScan = -2.9", 0, 60,
         "MaxFileSizeToScan = '-2.9' is not a number from 0 to 10485760; the default 0"},
        {"MaxFileSizeToScan = 1e20", 0, 60,
         "MaxFileSizeToScan = '1e20' is not a number from 0 to 10485760; the default 0"},
        {"MaxFileSizeToScan = nan", 0, 60,
         "MaxFileSizeToScan = 'nan' is not a number from 0 to 10485760; the default 0"},
        {"MaxFileSizeToScan = 10485761", 0, 60,
         "MaxFileSizeToScan = '10485761' is not a number from 0 to 10485760; the default 0"},
        {"ScanFileTimeout = abc", 0, 60,
         "ScanFileTimeout = 'abc' is not a whole number from 0 to 1440; the default 60"},
        {"ScanFileTimeout = -5", 0, 60, "ScanFileTimeout = '-5' is not a whole number from 0 to 1440; the default 60"},
        {"ScanFileTimeout = 1.5", 0, 60,
         "ScanFileTimeout = '1.5' is not a whole number from 0 to 1440; the default 60"},
    };
    for (const auto& c : cases) {
        // Every case reuses the same path, with a fresh settings object and recorder, so warnings
        // do not carry over from one case to the next.
        const std::string path = temp_dir() + "/kavex-warlin.conf";
        write_text(path, std::string("#version: 3\n") + c.line + "\n");
        pel::warlin_conf_t conf;
        log_recorder_t log(7);
        conf.init_config(path);
        EXPECT_EQ(c.size, conf.MaxFileSizeToScan) << c.line;
        EXPECT_EQ(c.timeout, conf.ScanFileTimeout) << c.line;
        std::vector<std::string> warnings;
        // l.first is the syslog priority. Lower numbers are more severe, so "<= LOG_WARNING" keeps
        // warnings and anything worse, and drops notices and debug lines.
        for (const auto& l : log.lines)
            if (l.first <= LOG_WARNING)
                warnings.push_back(l.second);
        if (c.warning)
            EXPECT_EQ(items_t{path + ": " + c.warning + " is used"}, warnings) << c.line;
        else
            EXPECT_EQ(items_t{}, warnings) << c.line;
        // Stored, the file holds the value in use.
        conf.store_config(false);
        pel::warlin_conf_t again;
        again.init_config(path);
        EXPECT_EQ(conf.MaxFileSizeToScan, again.MaxFileSizeToScan) << c.line;
        EXPECT_EQ(conf.ScanFileTimeout, again.ScanFileTimeout) << c.line;
    }
}

// A yes or no that is neither reads as the packaged value, with one warning
// naming the file, the key and the value; an empty one reads as the packaged
// value too, without a warning.
TEST(WarlinConf, YesOrNoReadsAsThePackagedValueWhenItIsNeither) {
    const struct {
        const char* line;
        bool make_backup;
        bool check_archives;
        const char* warning;
    } cases[] = {
        {"MakeBackup = no", false, false, nullptr},
        {"CheckArchives = YES", true, true, nullptr},
        {"MakeBackup = maybe", true, false, "MakeBackup = 'maybe' is not yes or no; the default yes"},
        {"CheckArchives = on", true, false, "CheckArchives = 'on' is not yes or no; the default no"},
        {"MakeBackup = ", true, false, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        const std::string path = temp_dir() + "/kavex-warlin.conf";
        write_text(path, std::string("#version: 3\n") + c.line + "\n");
        pel::warlin_conf_t conf;
        log_recorder_t log(7);
        // Capturing stderr proves that the warning reaches only the log and is not also printed.
        testing::internal::CaptureStderr();
        conf.init_config(path);
        EXPECT_EQ("", testing::internal::GetCapturedStderr());
        EXPECT_EQ(c.make_backup, conf.MakeBackup);
        EXPECT_EQ(c.check_archives, conf.CheckArchives);
        std::vector<std::string> warnings;
        for (const auto& l : log.lines)
            if (l.first <= LOG_WARNING)
                warnings.push_back(l.second);
        if (c.warning)
            EXPECT_EQ(items_t{path + ": " + c.warning + " is used"}, warnings);
        else
            EXPECT_EQ(items_t{}, warnings);
    }
}

TEST(WarlinConf, OnlyTheRestartingStoreRaisesTheChangeSignal) {
    const std::string path = temp_dir() + "/kavex-warlin.conf";
    pel::warlin_conf_t conf;
    conf.init_config(path);
    int changes = 0;
    conf.sig_changed.connect([&changes]() { ++changes; });

    // Both store_config(true) and store_config(false) raise sig_changed, whatever the argument is.
    // Only store_config_dont_restart leaves the count alone.
    conf.store_config(true);
    EXPECT_EQ(1, changes);
    conf.store_config(false);
    EXPECT_EQ(2, changes);
    conf.store_config_dont_restart();
    EXPECT_EQ(2, changes);
    // store_config_dont_restart still writes the file with the version header.
    EXPECT_EQ(0u, read_text(path).find("#version: 3\n"));
}

TEST(WarlinConf, FailedStoreThrowsAndRaisesNothing) {
    pel::warlin_conf_t conf;
    // The parent directory does not exist, so the store fails. It throws pel_error_t before
    // sig_changed fires, and the count stays 0.
    conf.init_config(temp_dir() + "/no/such/dir/kavex-warlin.conf");
    int changes = 0;
    conf.sig_changed.connect([&changes]() { ++changes; });
    EXPECT_THROW(conf.store_config(true), pel::pel_error_t);
    EXPECT_EQ(0, changes);
}

TEST(WarlinConf, UnreadableFilesAreReportedAsTheyMatter) {
    const std::string dir = temp_dir();
    const std::string user = dir + "/kavex-warlin.conf";
    const std::string missing_defaults = dir + "/defaults-missing.conf";

    {
        // Without the packaged copy the user's file is read alone.
        write_text(user, "#version: 3\nLevel = debug\n");
        pel::warlin_conf_t conf;
        log_recorder_t log(7);
        // The second argument replaces the path of the packaged copy. Its absence is only logged,
        // and the user file's Level is still read.
        conf.init_config(user, missing_defaults);
        EXPECT_EQ("debug", conf.Level);
        EXPECT_TRUE(log.any_contains("Cannot read default configuration file at " + missing_defaults + " - "));
    }
    {
        pel::warlin_conf_t conf;
        const std::string gone = dir + "/gone.conf";
        try {
            // When both files are missing, init_config throws pel_error_t with an empty title and
            // a message starting "Cannot read configuration file" followed by the path.
            conf.init_config(gone, missing_defaults);
            FAIL() << "no exception";
        } catch (const pel::pel_error_t& e) {
            EXPECT_EQ("", e.title());
            EXPECT_EQ(0u, std::string(e.what()).find("Cannot read configuration file " + gone + " - ")) << e.what();
        }
    }
}

TEST(WarlinConf, AgentLayerCarriesTheExcludedPathsOfTheMonitor) {
    const std::string path = temp_dir() + "/kavex-warlin.conf";
    write_text(path, "#version: 3\nExcludedPaths = /local\n");
    installed_agent_t installed;
    pel::warlin_conf_t conf;
    conf.init_config(path);
    // The agent layer starts with an empty Warlin/ExcludedPaths. While the installed agent's
    // es_mode is off, the local "/local" stays in use.
    conf.add_agent(pel_agent::warlin_app_id(), "Warlin", params_t{{"Warlin/ExcludedPaths", ""}});
    EXPECT_EQ(items_t{"/local"}, conf.ExcludedPaths);

    // With es_mode on, update() asks the agent for "kavex-warlin", and the agent's "/central"
    // replaces the local list.
    installed.agent.es_mode = true;
    installed.agent.config = params_t{{"Warlin/ExcludedPaths", "/central"}};
    conf.update();
    EXPECT_EQ(items_t{"kavex-warlin"}, installed.agent.asked);
    EXPECT_EQ(items_t{"/central"}, conf.ExcludedPaths);

    // store_config(false) sends the settings to the agent once. The following store_config(true)
    // adds no second send, so the count stays at 1.
    conf.store_config(false);
    ASSERT_EQ(1u, installed.agent.sent.size());
    EXPECT_EQ("kavex-warlin", installed.agent.sent[0].first);
    conf.store_config(true);
    EXPECT_EQ(1u, installed.agent.sent.size());
}
