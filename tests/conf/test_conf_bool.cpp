// Yes-or-no settings in the settings files: what reads as yes or no, what a
// value that is neither is taken as, and that every value the program writes
// reads back as itself.
#include <gtest/gtest.h>

#include <syslog.h>

#include <map>
#include <string>
#include <vector>

#include <boost/optional/optional_io.hpp>

#include "base/values.h"
#include "conf/conf_bool.h"
#include "conf/pel_conf.h"
#include "conf/scanner_conf.h"
#include "conf_test_support.h"
#include "user_conf_file.h"

using namespace conf_test;

namespace {

typedef std::vector<std::string> items_t;
// A pointer to a bool member of pel_conf_t, so a single table can both set and check each flag
// through .*.
typedef bool pel::pel_conf_t::*member_t;

// Every yes or no of the main settings.
const std::map<std::string, member_t> flags = {
    {"ToTrayOnClose", &pel::pel_conf_t::ToTrayOnClose},
    {"ShowCloseInfo", &pel::pel_conf_t::ShowCloseInfo},
    {"QuarantineKeep", &pel::pel_conf_t::QuarantineKeep},
    {"ExcludeRemote", &pel::pel_conf_t::ExcludeRemote},
    {"AutoScan", &pel::pel_conf_t::AutoScan},
    {"ShowHidden", &pel::pel_conf_t::ShowHidden},
    {"Notify", &pel::pel_conf_t::Notify},
    {"PlaySound", &pel::pel_conf_t::PlaySound},
    {"PlaySoundInterval", &pel::pel_conf_t::PlaySoundInterval},
    {"SoundUseCommand", &pel::pel_conf_t::SoundUseCommand},
    {"ScannerCheckArchives", &pel::pel_conf_t::ScannerCheckArchives},
    {"UseProxy", &pel::pel_conf_t::UseProxy},
    {"UseProxyAuth", &pel::pel_conf_t::UseProxyAuth},
};

} // namespace

TEST(ConfBool, OnlyTheWordsForYesAndNoReadAsOne) {
    // parse returns a bool only for a single item that, after blanks are trimmed, is yes, true or
    // 1, or no, false or 0, in any case. Anything else gives none: a NUL inside the text, two
    // items, one empty item or no value at all.
    const struct {
        items_t items;
        boost::optional<bool> read;
    } cases[] = {
        {{"yes"}, true},
        {{"YES"}, true},
        {{"True"}, true},
        {{"1"}, true},
        {{" yes "}, true},
        {{"no"}, false},
        {{"No"}, false},
        {{"FALSE"}, false},
        {{"0"}, false},
        {{"\tno"}, false},
        {{"maybe"}, boost::none},
        {{"on"}, boost::none},
        {{"off"}, boost::none},
        {{"y"}, boost::none},
        {{"yess"}, boost::none},
        {{"2"}, boost::none},
        {{"01"}, boost::none},
        {{std::string("yes\0no", 6)}, boost::none},
        {{"yes", "no"}, boost::none},
        {{""}, boost::none},
        {{}, boost::none},
    };
    for (const auto& c : cases) {
        // An empty case becomes a value that holds nothing, which differs from a list holding one
        // empty string.
        const conf_opt_value_t value = c.items.empty() ? conf_opt_value_t() : conf_opt_value_t(c.items);
        EXPECT_EQ(c.read, pel::conf_bool_t::parse(value)) << "'" << value.get_string() << "'";
    }
}

// Neither yes nor no: the packaged value, and one warning that names the
// file, the key and the value; nothing on standard error.
TEST(ConfBool, AValueNeitherYesNorNoIsTakenAsThePackagedValueWithOneWarning) {
    const struct {
        const char* key;
        const char* text;
        const char* shown;
        bool used;
    } cases[] = {
        {"ScannerCheckArchives", "maybe", "maybe", true},
        {"AutoScan", "on", "on", false},
        {"Notify", "2", "2", true},
        {"UseProxy", "yes,no", "yes,no", false},
        {"ToTrayOnClose", "y", "y", true},
        {"ShowCloseInfo", "off", "off", true},
        {"PlaySoundInterval", "'yes please'", "\"yes please\"", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " = " + c.text);
        log_recorder_t log(7);
        // The one expected warning names the file path and the key, shows the value in its written
        // form (so 'yes please' comes back in double quotes), and names the packaged default that
        // was taken instead.
        const user_conf_file_t file(std::string(c.key) + " = " + c.text + "\n");
        EXPECT_EQ(c.used, file.conf.*flags.at(c.key));
        EXPECT_EQ((items_t{file.path + ": " + c.key + " = '" + c.shown + "' is not yes or no; the default " +
                           (c.used ? "yes" : "no") + " is used"}),
                  warnings(log));
        EXPECT_EQ("", file.err);
    }
}

// Start-up reads the user's file, puts the agent layer over it and refreshes
// it: the bad value is reported once.
TEST(ConfBool, AValueNeitherYesNorNoIsReportedOnceHoweverOftenItIsRead) {
    installed_agent_t installed;
    log_recorder_t log(7);
    user_conf_file_t file("ScannerCheckArchives = perhaps\n");
    testing::internal::CaptureStderr();
    // The file is read once at construction, again through add_agent and update, and a third time
    // by again, yet the test expects exactly one warning and nothing on standard error.
    file.conf.add_agent(pel_agent::scanner_app_id(), "Scanner", {{"Scanner/ScannerExcludedPaths", ""}});
    file.conf.update();
    pel::pel_conf_t again;
    again.init_config(file.path);
    EXPECT_EQ("", testing::internal::GetCapturedStderr());
    EXPECT_TRUE(again.ScannerCheckArchives);
    EXPECT_EQ(1u, warnings(log).size());
}

// An empty value means nothing for a yes or no: it reads as the packaged
// value (yes for both keys here), without a warning.
TEST(ConfBool, AnEmptyValueReadsAsThePackagedOneWithoutAWarning) {
    // No text, blanks only, and both kinds of empty quotes all count as empty.
    for (const char* text : {"", "  ", "\"\"", "''"}) {
        SCOPED_TRACE(text);
        log_recorder_t log(7);
        const user_conf_file_t file(std::string("ScannerCheckArchives = ") + text + "\nNotify = " + text + "\n");
        EXPECT_TRUE(file.conf.ScannerCheckArchives);
        EXPECT_TRUE(file.conf.Notify);
        EXPECT_EQ(items_t{}, warnings(log));
        EXPECT_EQ("", file.err);
    }
}

TEST(ConfBool, EveryYesOrNoFallsBackToTheValueOfThePackagedFile) {
    std::string lines;
    for (const auto& f : flags)
        lines += f.first + " = none\n";
    log_recorder_t log(7);
    const user_conf_file_t file(lines);
    EXPECT_EQ(flags.size(), warnings(log).size());

    pel::pel_conf_t packaged;
    packaged.init_packaged_config(pel::pel_conf_t::default_conf_path());
    for (const auto& f : flags)
        EXPECT_EQ(packaged.*f.second, file.conf.*f.second) << f.first;
}

TEST(ConfBool, EveryValueTheProgramWritesReadsBackAsItself) {
    const std::string path = temp_dir() + "/kavex-pel.conf";
    for (const bool value : {true, false}) {
        pel::pel_conf_t conf;
        conf.init_config(path);
        for (const auto& f : flags)
            conf.*f.second = value;
        // The conf is written back to the path given to init_config; re-reading it must return
        // every flag unchanged with no warnings, for both true and false.
        conf.store_config(false);
        log_recorder_t log(7);
        pel::pel_conf_t again;
        again.init_config(path);
        for (const auto& f : flags)
            EXPECT_EQ(value, again.*f.second) << f.first;
        EXPECT_EQ(items_t{}, warnings(log));
    }
}

// The engine's settings name the section of the key.
TEST(ConfBool, TheEngineSettingsTakeTheSystemFilesValue) {
    const std::string dir = temp_dir();
    write_text(dir + "/user.ini",
               "#version: 2\n[Daemon]\nRecodeNonprintable = maybe\n[Scanner]\nEnableDeleteArchiveAction = sure\n"
               "RecodeNonprintable = \n");
    pel::scanner_conf_t packaged;
    packaged.init_config(pel::values::sys_kavex_ini());
    pel::scanner_conf_t conf;
    // The member starts true, and the empty RecodeNonprintable in [Scanner] must leave it false.
    conf.scanner_recode_nonprintable = true;
    log_recorder_t log(7);
    conf.init_config(dir + "/user.ini");
    EXPECT_EQ(packaged.daemon_recode_nonprintable, conf.daemon_recode_nonprintable);
    EXPECT_EQ(packaged.scanner_enable_delete_archive_action, conf.scanner_enable_delete_archive_action);
    EXPECT_FALSE(conf.scanner_recode_nonprintable);
    const std::string file = dir + "/user.ini: ";
    // For the engine settings, a warning puts the section in brackets before the key.
    EXPECT_EQ((items_t{file + "[Daemon] RecodeNonprintable = 'maybe' is not yes or no; the default no is used",
                       file + "[Scanner] EnableDeleteArchiveAction = 'sure' is not yes or no; the default no is used"}),
              warnings(log));
}
