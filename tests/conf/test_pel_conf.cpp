/*
 * Tests for the main settings object. They check what construction sets, how a user's file is read
 * over the packaged defaults, and how a store writes the file back and signals the change. They
 * also check how central protection through an installed agent replaces the rights and the scanner
 * values. Most tests write a file into a fresh temporary folder, read it, then check members, log
 * lines or the stored text. Reading through init_config lays the packaged defaults under the
 * user's file, while read_only reads the one file alone, so keys it lacks keep whatever the object
 * already held.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "base/pel_error.h"
#include "base/values.h"
#include "conf/pel_conf.h"
#include "conf_test_support.h"

using namespace conf_test;

namespace {

typedef std::vector<std::string> items_t;
typedef std::map<std::string, std::string> params_t;

// Splits text at line breaks; getline drops each '\n', and text ending in '\n' gives no empty last
// entry, so a stored file of a version line and 50 keys gives 51 entries.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);)
        lines.push_back(l);
    return lines;
}

// Reads one file into the settings without the packaged defaults under it.
void read_only(pel::pel_conf_t& conf, const std::string& path) {
    // The cast makes the call name common_conf_t's init_config rather than pel_conf_t's, which is
    // the one that also reads the packaged file.
    static_cast<pel::common_conf_t&>(conf).init_config(path);
}

// Reads the packaged defaults alone, as the program reads them.
void read_packaged(pel::pel_conf_t& conf) { conf.init_packaged_config(pel::pel_conf_t::default_conf_path()); }

} // namespace

// Checks the values a fresh object holds before any file is read; the permanent exclusions are a
// static list shared by every object.
TEST(PelConf, ConstructionGivesDefinedValues) {
    const pel::pel_conf_t conf;
    EXPECT_EQ("WARNING", conf.Level);
    EXPECT_EQ(pel::values::home() + "/.kavex/kavex-pel.conf", conf.user_conf_path);
    EXPECT_TRUE(conf.conf_path_in_use.empty());
    EXPECT_TRUE(conf.ScannerExcludedPaths.empty());
    EXPECT_FALSE(conf.Notify);
    EXPECT_EQ(0, conf.ProxyPort);
    EXPECT_FALSE(conf.backtrace);
    EXPECT_EQ(2, conf.get_version());
    EXPECT_EQ(items_t({"/proc", "/dev"}), pel::pel_conf_t::PermanentScannerExcludedPaths);
}

// The recorder keeps lines down to priority 6, where a key absent from the file is logged as "is
// skipped", so no such line means the packaged file holds each key the reader asks for.
TEST(PelConf, PackagedDefaultsHoldEveryKey) {
    pel::pel_conf_t conf;
    log_recorder_t log(6);
    read_packaged(conf);
    EXPECT_FALSE(log.any_contains("is skipped"));
    EXPECT_TRUE(conf.check_version(pel::pel_conf_t::default_conf_path()));
    EXPECT_EQ("local:" + pel::values::kavex_dir() + "/.kavex-pel", conf.PelSocket);
    EXPECT_EQ("\"play -q\"", conf.SoundCommand);
    EXPECT_EQ(9u, conf.Sounds.size());
    EXPECT_TRUE(conf.ScannerCheckArchives);
}

TEST(PelConf, UserFileOverridesThePackagedDefaults) {
    const std::string path = temp_dir() + "/kavex-pel.conf";
    // The comma alone splits the list, so "/a,/b c" reads as two paths and the blank inside "/b c"
    // stays part of the name.
    write_text(path, "#version: 2\nNotifyTimeout = 42\nLevel = debug\nScanPathes = /a,/b c\n");
    // A second object read from the packaged file alone gives the values the keys the user's file
    // lacks must match.
    pel::pel_conf_t defaults;
    read_packaged(defaults);

    pel::pel_conf_t conf;
    conf.init_config(path);
    EXPECT_EQ(path, conf.conf_path_in_use);
    EXPECT_EQ(42, conf.NotifyTimeout);
    EXPECT_EQ("debug", conf.Level);
    EXPECT_EQ(items_t({"/a", "/b c"}), conf.ScanPathes);
    // Keys the user's file lacks keep the packaged values.
    EXPECT_EQ(defaults.Notify, conf.Notify);
    EXPECT_EQ(defaults.UpdateTimeout, conf.UpdateTimeout);
    EXPECT_EQ(defaults.Sounds, conf.Sounds);
}

// Unlike the scanner settings, where a missing key keeps the member, ShowCloseInfo returns to true
// when the next file read lacks it, even after an earlier file set it false.
TEST(PelConf, ShowCloseInfoMissingFromAFileReadsAsTrue) {
    const std::string dir = temp_dir();
    write_text(dir + "/no.conf", "ShowCloseInfo = no\n");
    write_text(dir + "/without.conf", "Notify = yes\n");
    pel::pel_conf_t conf;
    read_only(conf, dir + "/no.conf");
    EXPECT_FALSE(conf.ShowCloseInfo);
    read_only(conf, dir + "/without.conf");
    EXPECT_TRUE(conf.ShowCloseInfo);
}

TEST(PelConf, PermanentExclusionsAreAppendedWhenMissing) {
    const std::string dir = temp_dir();
    // Only entries missing from the list are appended, in the order /proc then /dev, and the match
    // is exact: "/dev,/proc" stays as written, while "/proc/" counts as another path, so both are
    // appended after it.
    const std::vector<std::pair<std::string, items_t>> cases = {
        {"/home/x/tmp", {"/home/x/tmp", "/proc", "/dev"}},
        {"/proc", {"/proc", "/dev"}},
        {"/dev,/proc", {"/dev", "/proc"}},
        {"/proc/", {"/proc/", "/proc", "/dev"}},
    };
    for (const auto& c : cases) {
        write_text(dir + "/c.conf", "ScannerExcludedPaths = " + c.first + "\n");
        pel::pel_conf_t conf;
        read_only(conf, dir + "/c.conf");
        EXPECT_EQ(c.second, conf.ScannerExcludedPaths) << c.first;
    }
    // c.conf still holds the last case, "/proc/", so the store shows the appended entries written
    // out with the user's one.
    pel::pel_conf_t conf;
    read_only(conf, dir + "/c.conf");
    conf.conf_path_in_use = dir + "/out.conf";
    conf.store_config(false);
    EXPECT_NE(std::string::npos, read_text(dir + "/out.conf").find("\nScannerExcludedPaths = /proc/,/proc,/dev\n"));
}

TEST(PelConf, WithoutAUserFileTheFirstStoreWritesAllFiftyKeys) {
    const std::string path = temp_dir() + "/kavex-pel.conf";
    pel::pel_conf_t conf;
    {
        // A missing user file is logged, not thrown, and the object keeps the packaged values.
        log_recorder_t log(6);
        conf.init_config(path);
        EXPECT_TRUE(log.any_contains("initializing configuration - init_config(): Failed to open file:" + path));
    }
    conf.store_config(false);
    const std::vector<std::string> lines = lines_of(read_text(path));
    // One version line and then 50 keys, one per line, in sorted order; the file is made readable
    // and writable by its owner alone.
    ASSERT_EQ(51u, lines.size());
    EXPECT_EQ("#version: 2", lines[0]);
    EXPECT_TRUE(std::is_sorted(lines.begin() + 1, lines.end()));
    EXPECT_EQ(0600u, file_mode(path));

    // Reading the stored file back gives the same lists and the same quoted sound command, so the
    // store and the reader agree on the format.
    pel::pel_conf_t again;
    again.init_config(path);
    EXPECT_EQ(conf.Sounds, again.Sounds);
    EXPECT_EQ(conf.SoundCommand, again.SoundCommand);
    EXPECT_EQ(conf.ScannerExcludedPaths, again.ScannerExcludedPaths);
}

// The lists of paths keep names that begin or end in a blank, a tab or a
// line break through the file: "doc.pdf " is another file than "doc.pdf".
// A file the program wrote before reads as it did.
TEST(PelConf, PathListsKeepBlanksAtTheEndsOfTheirNamesThroughTheFile) {
    const std::string dir = temp_dir();
    // Blanks, tabs, line breaks and carriage returns at either end, a comma inside a name and both
    // kinds of quote are each part of a name and must come back unchanged.
    const items_t names = {"/h/doc.pdf ",  " /h/doc.pdf", "/h/doc.pdf\t", "/h/doc.pdf\n",
                           "/h/doc.pdf\r", "/h/doc.pdf",  "/h/a, b",      "/h/\"q\" it's"};
    pel::pel_conf_t conf;
    read_packaged(conf);
    conf.ScanPathes = names;
    conf.ScannerExcludedPaths = names;
    // The permanent exclusions are added here so that the reader, which appends them when missing,
    // gives back the very list that was stored.
    conf.ScannerExcludedPaths.push_back("/proc");
    conf.ScannerExcludedPaths.push_back("/dev");
    conf.conf_path_in_use = dir + "/out.conf";
    conf.store_config(false);
    pel::pel_conf_t again;
    read_only(again, dir + "/out.conf");
    EXPECT_EQ(names, again.ScanPathes) << read_text(dir + "/out.conf");
    EXPECT_EQ(conf.ScannerExcludedPaths, again.ScannerExcludedPaths);

    // The older form, with a name in double quotes and a comma escaped by a backslash, must still
    // read as "/h/b c" and "/h/d,e".
    write_text(dir + "/before.conf", "ScanPathes = /h/a,\"/h/b c\",/h/d\\,e\n");
    pel::pel_conf_t before;
    read_only(before, dir + "/before.conf");
    EXPECT_EQ((items_t{"/h/a", "/h/b c", "/h/d,e"}), before.ScanPathes);
}

// A stored path is the folder it names: "$USER", "$HOME" or "$REAL_NAME"
// in the user's file, as a person or another program wrote it there, is a
// part of that name, and a store writes it so that it reads the same. The
// packaged defaults stand for every user and are read with the user's
// values; paths written expanded read as they are.
TEST(PelConf, AStoredFolderNamedLikeAUserPatternStaysThatFolder) {
    const std::string dir = temp_dir();
    const std::string path = dir + "/kavex-pel.conf";
    const std::string home = pel::values::home();
    write_text(path, "#version: 2\nScannerExcludedPaths = /home/u/d/$USER,/home/u/$HOME,/d/$REAL_NAME x," + home +
                         "/kept\nScanPathes = /srv/$USER\n");
    // The patterns stay as written, nothing is expanded, and the permanent exclusions are appended
    // after the user's entries.
    const items_t excluded = {"/home/u/d/$USER", "/home/u/$HOME", "/d/$REAL_NAME x", home + "/kept", "/proc", "/dev"};
    pel::pel_conf_t conf;
    conf.init_config(path);
    EXPECT_EQ(excluded, conf.ScannerExcludedPaths);
    EXPECT_EQ(items_t{"/srv/$USER"}, conf.ScanPathes);
    conf.store_config(false);

    pel::pel_conf_t again;
    again.init_config(path);
    EXPECT_EQ(excluded, again.ScannerExcludedPaths) << read_text(path);
    EXPECT_EQ(items_t{"/srv/$USER"}, again.ScanPathes);

    // Keys the user's file lacks take the packaged values, "$HOME" there the
    // user's home, also where the window asks for the defaults alone.
    const std::string bare = dir + "/bare.conf";
    // A file holding only the version line leaves every key to the packaged file, where "$HOME" is
    // read as the user's home.
    write_text(bare, "#version: 2\n");
    pel::pel_conf_t packaged;
    packaged.init_config(bare);
    EXPECT_EQ(items_t{home}, packaged.ScanPathes);
    EXPECT_EQ("local:" + home + "/.kavex/.kavex-pel", packaged.PelSocket);
    pel::pel_conf_t defaults;
    // Reading the packaged file itself through init_config expands "$HOME" the same way.
    defaults.init_config(pel::pel_conf_t::default_conf_path());
    EXPECT_EQ(items_t{home}, defaults.ScanPathes);
}

TEST(PelConf, UnknownKeysSurviveAStore) {
    const std::string path = temp_dir() + "/kavex-pel.conf";
    // A key the program does not know is kept through the read, and the store writes it back with
    // its value quoted because it holds a blank.
    write_text(path, "#version: 2\nFutureKey = keep me\n");
    pel::pel_conf_t conf;
    conf.init_config(path);
    conf.store_config(false);
    EXPECT_NE(std::string::npos, read_text(path).find("\nFutureKey = \"keep me\"\n"));
}

TEST(PelConf, StoreEmitsTheChangedSignalOncePerSuccessfulStore) {
    const std::string dir = temp_dir();
    pel::pel_conf_t conf;
    conf.init_config(dir + "/kavex-pel.conf");
    int changes = 0;
    // The slot counts emissions; the signal is raised on each successful store, whether the flag
    // passed is false or true.
    conf.sig_changed.connect([&changes]() { ++changes; });
    conf.store_config(false);
    EXPECT_EQ(1, changes);
    conf.store_config(true);
    EXPECT_EQ(2, changes);

    // No folder exists at this path, so the store throws pel_error_t and raises no signal, and the
    // count stays at 2.
    conf.conf_path_in_use = dir + "/no/such/dir/kavex-pel.conf";
    EXPECT_THROW(conf.store_config(false), pel::pel_error_t);
    EXPECT_EQ(2, changes);
}

TEST(PelConf, VersionMismatchIsSeenByCheckVersion) {
    const std::string dir = temp_dir();
    write_text(dir + "/old.conf", "#version: 1\nNotify = yes\n");
    write_text(dir + "/new.conf", "#version: 2\nNotify = yes\n");
    pel::pel_conf_t conf;
    // check_version compares the file's "#version:" line with the object's version, 2.
    EXPECT_FALSE(conf.check_version(dir + "/old.conf"));
    EXPECT_TRUE(conf.check_version(dir + "/new.conf"));
    // Reading does not look at the version; the next store writes the current one.
    conf.init_config(dir + "/old.conf");
    conf.store_config(false);
    // The store rewrote old.conf with the current version line, so the same file now passes.
    EXPECT_TRUE(conf.check_version(dir + "/old.conf"));
}

TEST(PelConf, RightsOutsideCentralProtectionAreAllGranted) {
    // The installed agent is a test double from the support header that the settings object looks
    // up by itself; its es_mode switches central protection on and off.
    installed_agent_t installed;
    const pel::pel_conf_t conf;
    const pel_rights::rights_t& rights = conf.get_rights();
    EXPECT_NE(&installed.agent.rights, &rights);
    // Every right from 0 up to rights_enum_size is granted while the agent is not in
    // central-protection mode.
    for (int r = 0; r < pel_rights::rights_enum_size; ++r)
        EXPECT_TRUE(rights.get(static_cast<pel_rights::rights_enum>(r))) << r;

    installed.agent.es_mode = true;
    // In central-protection mode, get_rights gives the agent's own rights object, not a copy.
    EXPECT_EQ(&installed.agent.rights, &conf.get_rights());
}

TEST(PelConf, CentralProtectionOverlaysTheScannerExclusions) {
    const std::string path = temp_dir() + "/kavex-pel.conf";
    write_text(path, "#version: 2\nScannerExcludedPaths = /mine\n");
    installed_agent_t installed;
    pel::pel_conf_t conf;
    conf.init_config(path);
    // Registers the scanner's parameter, with an empty value, under the scanner's application id,
    // so that update can fetch it.
    conf.add_agent(pel_agent::scanner_app_id(), "Scanner", params_t{{"Scanner/ScannerExcludedPaths", ""}});

    conf.update();
    EXPECT_EQ(items_t({"/mine", "/proc", "/dev"}), conf.ScannerExcludedPaths);
    // Outside central protection, update keeps the user's list and asks the agent for nothing.
    EXPECT_TRUE(installed.agent.asked.empty());

    installed.agent.es_mode = true;
    installed.agent.config = params_t{{"Scanner/ScannerExcludedPaths", "/central"}};
    conf.update();
    // The agent's value replaces the user's "/mine", and the permanent exclusions are appended to
    // it as they are to a read.
    EXPECT_EQ(items_t({"/central", "/proc", "/dev"}), conf.ScannerExcludedPaths);

    conf.store_config(false);
    // A store sends the agent exactly one message, holding the joined list, and also writes that
    // list to the user's file.
    ASSERT_EQ(1u, installed.agent.sent.size());
    EXPECT_EQ((params_t{{"Scanner/ScannerExcludedPaths", "/central,/proc,/dev"}}), installed.agent.sent[0].second);
    EXPECT_NE(std::string::npos, read_text(path).find("\nScannerExcludedPaths = /central,/proc,/dev\n"));
}

TEST(PelConf, ProxyPasswordIsStoredButNotLogged) {
    const std::string path = temp_dir() + "/kavex-pel.conf";
    pel::pel_conf_t conf;
    conf.init_config(path);
    conf.ProxyPass = "topsecret";
    // Priority 7 records every level, so no log line of any kind may hold the password.
    log_recorder_t log(7);
    conf.store_config(false);
    EXPECT_FALSE(log.any_contains("topsecret"));
    // The password is written in plain text, so the file's mode of 0600 is what keeps other users
    // from reading it.
    EXPECT_NE(std::string::npos, read_text(path).find("\nProxyPass = topsecret\n"));
    EXPECT_EQ(0600u, file_mode(path));
}

// In central-protection mode a parameter the agent stops sending takes its
// packaged value, without a warning; stored, it reads back as itself.
TEST(PelConf, AParameterTheAgentStopsSendingTakesItsPackagedValueWithoutAWarning) {
    const std::string path = temp_dir() + "/kavex-pel.conf";
    write_text(path, "#version: 2\n");
    installed_agent_t installed;
    installed.agent.es_mode = true;
    // The agent first sends three scanner values that differ from the packaged 60, 0 and yes.
    installed.agent.config = params_t{{"Scanner/ScannerScanFileTimeout", "5"},
                                      {"Scanner/ScannerMaxFileSizeToScan", "100"},
                                      {"Scanner/ScannerCheckArchives", "yes"}};
    pel::pel_conf_t conf;
    conf.init_config(path);
    conf.add_agent(pel_agent::scanner_app_id(), "Scanner", params_t{{"Scanner/ScannerExcludedPaths", ""}});
    conf.update();
    ASSERT_EQ(5, conf.ScannerScanFileTimeout);
    ASSERT_EQ(100, conf.ScannerMaxFileSizeToScan);
    ASSERT_TRUE(conf.ScannerCheckArchives);

    log_recorder_t log(7);
    // The agent now sends only the exclusions, so the three values it dropped must fall back.
    installed.agent.config = params_t{{"Scanner/ScannerExcludedPaths", "/central"}};
    conf.update();
    // 60, 0 and true are the packaged values the dropped parameters return to.
    EXPECT_EQ(60, conf.ScannerScanFileTimeout);
    EXPECT_EQ(0, conf.ScannerMaxFileSizeToScan);
    EXPECT_TRUE(conf.ScannerCheckArchives);
    conf.store_config(true);

    pel::pel_conf_t again;
    again.init_config(path);
    EXPECT_EQ(60, again.ScannerScanFileTimeout);
    EXPECT_EQ(0, again.ScannerMaxFileSizeToScan);
    EXPECT_TRUE(again.ScannerCheckArchives);
    // Syslog priorities grow as severity falls, so each recorded line being above LOG_WARNING
    // means no warning or worse was logged.
    for (const auto& line : log.lines)
        EXPECT_GT(line.first, static_cast<unsigned long>(LOG_WARNING)) << line.second;
}
