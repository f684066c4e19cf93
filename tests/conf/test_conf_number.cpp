// Numbers in the settings files: what reads as a number of a setting, what a
// value that does not is taken as, and that every value the program writes
// reads back as itself.
#include <gtest/gtest.h>

#include <syslog.h>

#include <map>
#include <string>
#include <vector>

#include <boost/optional/optional_io.hpp>

#include "conf/conf_number.h"
#include "conf/pel_conf.h"
#include "conf_test_support.h"
#include "user_conf_file.h"
#include "kavex_test_paths.h"

using namespace conf_test;

namespace {

// The items of one setting's value, as a list of strings.
typedef std::vector<std::string> items_t;
// Points at one number of the main settings, so a test can read or set any of them by its key
// through the map below.
typedef int pel::pel_conf_t::*member_t;

// Every number of the main settings.
const std::map<std::string, member_t> numbers = {
    {"QuarantineTimeout", &pel::pel_conf_t::QuarantineTimeout},
    {"QuarantineSize", &pel::pel_conf_t::QuarantineSize},
    {"NotifyTimeout", &pel::pel_conf_t::NotifyTimeout},
    {"PlaySoundSince", &pel::pel_conf_t::PlaySoundSince},
    {"PlaySoundTo", &pel::pel_conf_t::PlaySoundTo},
    {"ScannerMaxFileSizeToScan", &pel::pel_conf_t::ScannerMaxFileSizeToScan},
    {"ScannerScanFileTimeout", &pel::pel_conf_t::ScannerScanFileTimeout},
    {"UpdateType", &pel::pel_conf_t::UpdateType},
    {"UpdateTimeout", &pel::pel_conf_t::UpdateTimeout},
    {"ProxyPort", &pel::pel_conf_t::ProxyPort},
};

// The lower and upper bound of a control of the Settings window, as its
// form gives them.
std::pair<int, int> control_range(const std::string& widget) {
    // Reads the Settings window's form from the test data folder.
    const std::string form = read_text(std::string(KAVEX_TEST_SOURCE_DIR) + "/data/settings_window2.glade");
    const std::string::size_type at = form.find("id=\"" + widget + "\"");
    const std::string tag = "<property name=\"adjustment\">";
    // Searches for the adjustment only after the widget's id, so the first adjustment following
    // that id is the one taken.
    const std::string::size_type adjustment = form.find(tag, at);
    // If the id is absent, at is npos and the second search also yields npos, so both cases throw
    // here.
    if (at == std::string::npos || adjustment == std::string::npos)
        throw std::runtime_error("no adjustment for " + widget);
    // A GTK adjustment's text begins with its value, lower bound and upper bound, in that order,
    // separated by blanks.
    std::istringstream in(form.substr(adjustment + tag.size()));
    double value, lower, upper;
    in >> value >> lower >> upper;
    // The bounds are cut to int; a form bound of 23.0 gives 23.
    return std::make_pair(static_cast<int>(lower), static_cast<int>(upper));
}

} // namespace

// Two readers over the same texts: one takes whole numbers from -1 to 100; the other, with a
// fourth argument of true, also takes a fraction and cuts it toward zero. As the cases show, "2.9"
// becomes 2, while "-2.9" becomes -2, which is below 0 and so not read. "-0.5" cuts to 0, inside
// the range. Exponents, hex, inner blanks, a lone sign and two items read as nothing for both.
TEST(ConfNumber, OnlyADecimalNumberOfTheRangeReadsAsOne) {
    const pel::conf_number_t whole(-1, 100, 7);
    const pel::conf_number_t cut(0, 100, 7, true);
    const struct {
        items_t items;
        boost::optional<int> as_whole;
        boost::optional<int> cut_toward_zero;
    } cases[] = {
        {{"0"}, 0, 0},
        {{"100"}, 100, 100},
        {{"-1"}, -1, boost::none},
        {{"+5"}, 5, 5},
        {{"007"}, 7, 7},
        {{" 12 "}, 12, 12},
        {{"\t12"}, 12, 12},
        {{"101"}, boost::none, boost::none},
        {{"-2"}, boost::none, boost::none},
        {{"99999999999999999999"}, boost::none, boost::none},
        {{"-99999999999999999999"}, boost::none, boost::none},
        {{"4294967297"}, boost::none, boost::none},
        {{"1e99"}, boost::none, boost::none},
        {{"1e1"}, boost::none, boost::none},
        {{"2.9"}, boost::none, 2},
        {{"-0.5"}, boost::none, 0},
        {{"-2.9"}, boost::none, boost::none},
        {{"2."}, boost::none, 2},
        {{"."}, boost::none, boost::none},
        {{"12abc"}, boost::none, boost::none},
        {{"abc"}, boost::none, boost::none},
        {{"0x10"}, boost::none, boost::none},
        {{"1 2"}, boost::none, boost::none},
        {{"- 5"}, boost::none, boost::none},
        {{"+"}, boost::none, boost::none},
        {{"-"}, boost::none, boost::none},
        {{""}, boost::none, boost::none},
        {{"nan"}, boost::none, boost::none},
        {{"5", "9"}, boost::none, boost::none},
        {{}, boost::none, boost::none},
    };
    for (const auto& c : cases) {
        // The joined text is used only to name the case when an expectation fails.
        const std::string shown = conf_opt_value_t::get_string_from_vector(c.items);
        // An empty list reads as one empty item.
        const conf_opt_value_t value = c.items.empty() ? conf_opt_value_t() : conf_opt_value_t(c.items);
        EXPECT_EQ(c.as_whole, whole.parse(value)) << "'" << shown << "'";
        EXPECT_EQ(c.cut_toward_zero, cut.parse(value)) << "'" << shown << "' with its fraction cut";
    }
}

// Each row gives the value that ends up in use and the range quoted in the warning. The expected
// warning has one fixed form: path, key, the text as written, the range, and the default that is
// used.
TEST(ConfNumber, ABadNumberIsTakenAsThePackagedValueWithOneWarning) {
    const struct {
        const char* key;
        const char* text;
        int used;
        const char* range;
    } cases[] = {
        {"ScannerMaxFileSizeToScan", "1e99", 0, "0 to 10485760"},
        {"QuarantineSize", "-5", 10, "0 to 100"},
        {"ScannerScanFileTimeout", "99999999999999999999", 60, "0 to 1440"},
        {"ProxyPort", "abc", 3128, "1 to 65535"},
        {"NotifyTimeout", ",", 10, "0 to 120"},
        {"QuarantineTimeout", "12abc", 30, "0 to 365"},
        {"QuarantineSize", "101", 10, "0 to 100"},
        {"PlaySoundSince", "24", 8, "0 to 23"},
        {"PlaySoundTo", "-1", 20, "0 to 23"},
        {"ProxyPort", "0", 3128, "1 to 65535"},
        {"ProxyPort", "65536", 3128, "1 to 65535"},
        {"ProxyPort", "2.5", 3128, "1 to 65535"},
        {"UpdateType", "2", 0, "-1 to 1"},
        {"UpdateTimeout", "0", 30, "1 to 10069920"},
        {"UpdateTimeout", "-30", 30, "1 to 10069920"},
        {"ScannerMaxFileSizeToScan", "5,9", 0, "0 to 10485760"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " = " + c.text);
        log_recorder_t log(7);
        const user_conf_file_t file(std::string(c.key) + " = " + c.text + "\n");
        // at() throws for a key missing from the map, so a misspelt key fails the test rather than
        // reading some other member.
        EXPECT_EQ(c.used, file.conf.*numbers.at(c.key));
        // Exactly one warning is expected, and it must match this text in full.
        EXPECT_EQ((items_t{file.path + ": " + c.key + " = '" + c.text + "' is not a whole number from " + c.range +
                           "; the default " + std::to_string(c.used) + " is used"}),
                  warnings(log));
    }
}

// An empty value means nothing for a number: it reads as the packaged
// value, whatever the range, and without a warning.
TEST(ConfNumber, AnEmptyValueReadsAsThePackagedOneWithoutAWarning) {
    // Quotes around nothing and blanks alone count as empty, just like no text at all.
    const struct {
        const char* key;
        const char* text;
        int packaged;
    } cases[] = {
        {"ScannerScanFileTimeout", "", 60}, {"NotifyTimeout", "  ", 10}, {"QuarantineSize", "\"\"", 10},
        {"UpdateTimeout", "", 30},          {"ProxyPort", "''", 3128},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " = " + c.text);
        log_recorder_t log(7);
        const user_conf_file_t file(std::string(c.key) + " = " + c.text + "\n");
        EXPECT_EQ(c.packaged, file.conf.*numbers.at(c.key));
        // No warning at all: an empty value is not treated as a bad number.
        EXPECT_EQ(items_t{}, warnings(log));
    }
}

// Start-up reads the user's file, puts the agent layer over it and refreshes
// it: the bad value is reported once.
TEST(ConfNumber, ABadNumberIsReportedOnceHoweverOftenItIsRead) {
    installed_agent_t installed;
    log_recorder_t log(7);
    user_conf_file_t file("ProxyPort = abc\n");
    file.conf.add_agent(pel_agent::scanner_app_id(), "Scanner", {{"Scanner/ScannerExcludedPaths", ""}});
    // The refresh re-reads the same bad value; it still may not add a second warning.
    file.conf.update();
    pel::pel_conf_t again;
    // A separate object reading the same file counts as yet another read of the value already
    // reported.
    again.init_config(file.path);
    EXPECT_EQ(3128, again.ProxyPort);
    EXPECT_EQ(1u, warnings(log).size());
    // Another value of the key is news.
    write_text(file.path, "#version: 2\nProxyPort = 0\n");
    again.init_config(file.path);
    EXPECT_EQ(2u, warnings(log).size());
}

TEST(ConfNumber, ABadNumberIsStoredAsTheValueInUse) {
    user_conf_file_t file("QuarantineSize = -5\nScannerMaxFileSizeToScan = 1e99\n");
    // The stored file must hold the value in use, not the text that could not be read, so it reads
    // back without a warning.
    file.conf.store_config(false);
    const std::string stored = read_text(file.path);
    EXPECT_NE(std::string::npos, stored.find("\nQuarantineSize = 10\n")) << stored;
    EXPECT_NE(std::string::npos, stored.find("\nScannerMaxFileSizeToScan = 0\n")) << stored;
}

TEST(ConfNumber, EveryNumberFallsBackToTheValueOfThePackagedFile) {
    // "none" is not a number, so every key warns once and falls back; the count of warnings must
    // equal the count of keys.
    std::string lines;
    for (const auto& n : numbers)
        lines += n.first + " = none\n";
    log_recorder_t log(7);
    const user_conf_file_t file(lines);
    EXPECT_EQ(numbers.size(), warnings(log).size());

    pel::pel_conf_t packaged;
    // The fallback of each key is compared with a reading of the packaged file itself, not with
    // fixed numbers.
    packaged.init_packaged_config(pel::pel_conf_t::default_conf_path());
    for (const auto& n : numbers)
        EXPECT_EQ(packaged.*n.second, file.conf.*n.second) << n.first;
}

// Whatever the Settings window can set a number to is stored and read back
// as itself, without a warning; so are the values of the packaged file.
TEST(ConfNumber, EveryValueTheProgramWritesReadsBackAsItself) {
    // Maps each key to the id of the control in the form that sets it.
    const std::map<std::string, std::string> controls = {
        {"QuarantineTimeout", "quarantine_timeout_hscale"},
        {"QuarantineSize", "quarantine_size_hscale"},
        {"NotifyTimeout", "notify_timeout_hscale"},
        {"PlaySoundSince", "play_since_spinbutton"},
        {"PlaySoundTo", "play_to_spinbutton"},
        {"ScannerMaxFileSizeToScan", "scanner_maxfilesize_spinbutton"},
        {"ScannerScanFileTimeout", "scanner_maxtime_spinbutton"},
        {"ProxyPort", "http_port_spinbutton"},
    };
    std::map<std::string, std::pair<int, int>> ranges;
    for (const auto& c : controls)
        ranges[c.first] = control_range(c.second);
    // The updater's schedule: a count of minutes, hours, days or weeks.
    const std::pair<int, int> count = control_range("every_spinbutton");
    // The count's upper bound times 7 * 24 * 60, the minutes in a week. With an upper bound of 999
    // this gives 10069920, the range quoted for UpdateTimeout above.
    ranges["UpdateTimeout"] = std::make_pair(count.first, count.second * 7 * 24 * 60);
    // No control in the form sets this key, so its range is written out here.
    ranges["UpdateType"] = std::make_pair(-1, 1);
    // Proves that every number has a range, from a control or from one of the two lines above.
    ASSERT_EQ(numbers.size(), ranges.size());

    const std::string path = temp_dir() + "/kavex-pel.conf";
    // The first pass stores every lower bound, the second every upper bound.
    for (int bound = 0; bound < 2; ++bound) {
        pel::pel_conf_t conf;
        conf.init_config(path);
        for (const auto& r : ranges)
            conf.*numbers.at(r.first) = bound ? r.second.second : r.second.first;
        conf.store_config(false);
        // The recorder starts after the store, so only warnings raised by reading the file back
        // are counted.
        log_recorder_t log(7);
        pel::pel_conf_t again;
        again.init_config(path);
        for (const auto& n : numbers)
            EXPECT_EQ(conf.*n.second, again.*n.second) << n.first;
        EXPECT_EQ(items_t{}, warnings(log));
    }
}
