// Every key of the program's and the monitor's settings as the agent of the
// central server brings it: a value sent is taken and stored; a key the
// agent stops sending, within a run or while the program is not running,
// takes its packaged value, in the program and in the file; a value the
// program cannot use, or a key the agent may not give, is not taken, and one
// log line names it, cut short; and what the file holds reads back as the
// value in force. Also every key of the three files with an empty value, as
// a person or an older version left it.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "base/pel_error.h"
#include "base/values.h"
#include "conf/agent_app_id.h"
#include "conf/agent_keys_file.h"
#include "conf/conf_keys.h"
#include "conf/conf_log_mask.h"
#include "conf/conf_store.h"
#include "conf/conf_words.h"
#include "conf/pel_conf.h"
#include "conf/scanner_conf.h"
#include "agent_keys_site.h"
#include "conf_test_support.h"
#include "monitor/warlin_conf.h"
#include "windows/settings_actions.h"

using namespace conf_test;

namespace {

// The packaged file's lines as the program reads them: "$HOME" stands for
// the home.
lines_t packaged_lines(const std::string& path) {
    lines_t lines = file_lines(path);
    for (auto& line : lines)
        for (std::string::size_type at; (at = line.second.find("$HOME")) != std::string::npos;)
            line.second.replace(at, 5, std::getenv("HOME"));
    return lines;
}

// How a value the agent sends stands in a file.
std::string as_stored(const std::string& text) { return conf_opt_value_t(text).get_string(); }

// One key as the agent may send it: a value the program can use (not the
// packaged one), and one it cannot (none for a list or a free text, where
// any value is one).
struct key_row_t {
    const char* key;
    const char* good;
    const char* bad;
};

const key_row_t main_keys[] = {
    {"Log", "/tmp/kavex-pel.log", "/no/such/folder/kavex-pel.log"},
    {"Level", "debug", "loud"},
    {"AgentAddress", "local:/tmp/agent.sock", "agent.sock"},
    {"SyslogFacility", "local0", "local9"},
    {"SyslogPriority", "error", "loud"},
    {"ToTrayOnClose", "no", "maybe"},
    {"ShowCloseInfo", "no", "maybe"},
    {"Language", "russian", "ru"},
    {"QuarantineKeep", "no", "maybe"},
    {"QuarantineTimeout", "7", "-5"},
    {"QuarantineSize", "20", "1e99"},
    {"ExcludeRemote", "no", "maybe"},
    {"ScanPathes", "/srv,/mnt", nullptr},
    {"AutoScan", "yes", "maybe"},
    {"Schedule", "2 3 4", "1 25 99"},
    {"Scanner", "scanner", nullptr},
    {"RootCommand", "gksu", nullptr},
    {"ShowHidden", "yes", "maybe"},
    {"Notify", "no", "maybe"},
    {"NotifyTimeout", "42", "500"},
    {"PlaySound", "no", "maybe"},
    {"PlaySoundInterval", "yes", "maybe"},
    {"PlaySoundSince", "9", "24"},
    {"PlaySoundTo", "21", "25"},
    {"Sounds", "0:1:0:", "yes:yes:0:"},
    {"SoundUseCommand", "yes", "maybe"},
    {"SoundCommand", "aplay", nullptr},
    {"ScannerInfectedFiles", "cure", "zap"},
    {"ScannerIncurableFiles", "move", "zap"},
    {"ScannerSuspiciousFiles", "move", "zap"},
    {"ScannerActionAdware", "delete", "zap"},
    {"ScannerActionDialers", "delete", "zap"},
    {"ScannerActionJokes", "ignore", "zap"},
    {"ScannerActionHacktools", "move", "zap"},
    {"ScannerActionRiskware", "move", "zap"},
    {"ScannerMaxFileSizeToScan", "100", "-1"},
    {"ScannerScanFileTimeout", "30", "soon"},
    {"ScannerCheckArchives", "no", "maybe"},
    {"ScannerExcludedPaths", "/srv", nullptr},
    {"UpdateType", "1", "2"},
    {"UpdateTimeout", "60", "0"},
    {"UseProxy", "yes", "maybe"},
    {"ProxyAddress", "proxy.example", nullptr},
    {"ProxyPort", "8080", "70000"},
    {"UseProxyAuth", "yes", "maybe"},
    {"ProxyUser", "user", nullptr},
    {"ProxyPass", "secret", nullptr},
    {"WarlinInit", "init", nullptr},
    {"WarlinPid", "pid", nullptr},
};

const key_row_t monitor_keys[] = {
    {"Address", "local:/tmp/warlin-main", "tcp:1"},
    {"Log", "/tmp/warlin.log", "warlin.log"},
    {"Level", "debug", "loud"},
    {"SendEmail", "yes", "maybe"},
    {"MailCommand", "mail", nullptr},
    {"MailTemplate", "template", nullptr},
    {"HostMaster", "admin@example", nullptr},
    {"PidFile", "/tmp/warlin.pid", "warlin.pid"},
    {"MaxFileSizeToScan", "2048", "big"},
    {"MakeBackup", "no", "maybe"},
    {"Socket", "local:/tmp/warlin", "local:warlin"},
    {"MainSocket", "local:/tmp/warlin-main", ""},
    {"CheckArchives", "yes", "maybe"},
    {"CheckEMailFiles", "yes", "maybe"},
    {"ScanFileTimeout", "30", "99999"},
    {"InfectedFiles", "cure", "zap"},
    {"SuspiciousFiles", "move", "zap"},
    {"IncurableFiles", "move", "zap"},
    {"ActionAdware", "delete", "zap"},
    {"ActionDialers", "delete", "zap"},
    {"ActionJokes", "ignore", "zap"},
    {"ActionRiskware", "move", "zap"},
    {"ActionHacktools", "move", "zap"},
    {"IncludedPaths", "/home", nullptr},
    {"ExcludedPaths", "/tmp", nullptr},
    {"ExternalProgram", "program", nullptr},
};

template <class Conf, std::size_t N>
void check_every_key(const key_row_t (&rows)[N], const pel_agent::agent_app_id_t& id, const std::string& section,
                     const std::string& name, const std::string& version_line, const std::string& own_key,
                     const std::string& packaged_path) {
    installed_agent_t installed;
    installed.agent.es_mode = true;
    site_t<Conf> site(id, section, name, version_line, own_key);
    const lines_t packaged = packaged_lines(packaged_path);

    // Every key the program writes has its row.
    site.conf->store_config(true);
    for (const auto& line : file_lines(site.path)) {
        // The command socket is the program's own (the agent may not give
        // it), and the monitor's file names where the program listens.
        bool found = line.first == "/PelSocket";
        for (const key_row_t& row : rows)
            found = found || line.first == std::string("/") + row.key;
        EXPECT_TRUE(found) << line.first << " has no row";
    }

    lines_t good;
    for (const key_row_t& row : rows)
        good[row.key] = row.good;
    site.take(installed, good);
    lines_t stored = file_lines(site.path);
    for (const key_row_t& row : rows) {
        std::string expected = as_stored(row.good);
        // The permanent exclusions of on-demand scans come with any list,
        // and with the monitor's.
        if (std::string(row.key) == "ScannerExcludedPaths" || std::string(row.key) == "ExcludedPaths")
            expected += ",/proc,/dev";
        EXPECT_EQ(expected, stored["/" + std::string(row.key)]) << row.key << " sent";
    }

    // No longer sent: every key at its packaged value.
    site.take(installed, {});
    stored = file_lines(site.path);
    for (const key_row_t& row : rows) {
        const std::string path = "/" + std::string(row.key);
        ASSERT_EQ(1u, packaged.count(path)) << row.key;
        EXPECT_EQ(as_stored(packaged.at(path)), stored[path]) << row.key << " dropped";
    }

    // Values the program cannot use: none is taken, each is named.
    lines_t bad;
    for (const key_row_t& row : rows)
        if (row.bad)
            bad[row.key] = row.bad;
    {
        log_recorder_t log(LOG_WARNING);
        site.take(installed, bad);
        stored = file_lines(site.path);
        for (const key_row_t& row : rows) {
            if (!row.bad)
                continue;
            const std::string path = "/" + std::string(row.key);
            // An empty value stands for the packaged one; any other is
            // refused and named.
            EXPECT_EQ(as_stored(packaged.at(path)), stored[path]) << row.key << " = '" << row.bad << "'";
            if (*row.bad) {
                EXPECT_TRUE(log.has(LOG_WARNING, "The agent's value of " + std::string(row.key) +
                                                     " cannot be used and is not taken: '" + row.bad + "'"))
                    << row.key;
            }
        }
    }

    // Sent again and then refused: the value taken before stays.
    site.take(installed, good);
    site.take(installed, bad);
    stored = file_lines(site.path);
    for (const key_row_t& row : rows) {
        if (!row.bad || !*row.bad)
            continue;
        EXPECT_EQ(as_stored(row.good), stored["/" + std::string(row.key)]) << row.key << " kept";
    }

    // Read again as the next start reads it, the file gives what it holds.
    Conf again;
    again.init_config(site.path);
    again.store_config(true);
    EXPECT_EQ(stored, file_lines(site.path));
}

} // namespace

TEST(AgentKeys, EveryMainKeySentDroppedOrRefused) {
    check_every_key<pel::pel_conf_t>(main_keys, pel_agent::scanner_app_id(), "Scanner", "kavex-pel.conf",
                                     "#version: 2\n", "ScannerExcludedPaths", pel::pel_conf_t::default_conf_path());
}

TEST(AgentKeys, EveryMonitorKeySentDroppedOrRefused) {
    check_every_key<pel::warlin_conf_t>(monitor_keys, pel_agent::warlin_app_id(), "Warlin", "kavex-warlin.conf",
                                        "#version: 3\n", "ExcludedPaths", pel::warlin_conf_t::default_conf_path());
}

namespace {

// A key the agent may not give, as it sends it, and as one log line shows it.
struct name_row_t {
    const char* what;
    std::string name;
    std::string value;
    std::string shown;
};

// Each key is sent alone, over a file that holds the agent's values: it is
// refused with one line of the log for the sending, which shows the key cut
// short and nothing of the value, and nothing of it reaches the file.
template <class Conf>
void check_names_refused(const std::vector<name_row_t>& rows, const pel_agent::agent_app_id_t& id,
                         const std::string& section, const std::string& name, const std::string& version_line,
                         const std::string& own_key) {
    installed_agent_t installed;
    installed.agent.es_mode = true;
    site_t<Conf> site(id, section, name, version_line, own_key);
    site.take(installed, {{own_key, "/srv"}});
    const std::string before = read_text(site.path);
    for (const name_row_t& row : rows) {
        SCOPED_TRACE(row.what);
        log_recorder_t log(LOG_WARNING);
        installed.agent.config = {{section + "/" + own_key, "/srv"}, {row.name, row.value}};
        site.conf->update();
        site.conf->store_config(true);
        EXPECT_EQ(before, read_text(site.path));
        const decltype(log.lines) refused = {
            {LOG_WARNING, "The agent's key '" + row.shown + "' is not a setting it may give and is not taken"}};
        EXPECT_EQ(refused, log.lines);
        // Read again from the same sending: said once.
        site.conf->update();
        EXPECT_EQ(refused, log.lines);
        // The start that follows finds nothing of it either.
        site.start();
        site.conf->update();
        site.conf->store_config(true);
        EXPECT_EQ(before, read_text(site.path));
        EXPECT_EQ(std::set<std::string>{}, site.remembered());
    }
}

} // namespace

TEST(AgentKeys, KeysTheAgentMayNotGiveAreRefusedWithOneShortLineAndNotWritten) {
    const std::string long_key(200000, 'K');
    const std::string socket_dir = temp_dir();
    check_names_refused<pel::pel_conf_t>(
        {
            {"a line break in the key", "Scanner/Zz\nLevel", "zap", "Scanner/Zz\\nLevel"},
            {"a carriage return in the key", "Scanner/Zz\rLevel", "zap", "Scanner/Zz\\rLevel"},
            {"a zero byte in the key", std::string("Scanner/Le\0vel", 14), "debug", "Scanner/Le\\x00vel"},
            {"an equals sign in the key", "Scanner/Level=debug", "x", "Scanner/Level=debug"},
            {"a section's bracket in the key", "Scanner/[Other]", "x", "Scanner/[Other]"},
            {"a comment's mark '#'", "Scanner/#Level", "zap", "Scanner/#Level"},
            {"a comment's mark ';'", "Scanner/;Level", "zap", "Scanner/;Level"},
            {"a blank before the key", "Scanner/ Level", "debug", "Scanner/ Level"},
            {"a slash in the key", "Scanner/Sub/Level", "debug", "Scanner/Sub/Level"},
            {"another section", "Other/Level", "debug", "Other/Level"},
            {"no section", "/Level", "debug", "/Level"},
            {"a section that only begins alike", "ScannerX/Level", "debug", "ScannerX/Level"},
            {"a key the program does not keep", "Scanner/NoSuchKey", "1", "Scanner/NoSuchKey"},
            {"the socket the program listens on", "Scanner/PelSocket", "local:" + socket_dir + "/pel.sock",
             "Scanner/PelSocket"},
            {"a key of 200 000 characters", "Scanner/" + long_key, "1",
             "Scanner/" + long_key.substr(0, pel::shown_conf_length - 8) + "..."},
        },
        pel_agent::scanner_app_id(), "Scanner", "kavex-pel.conf", "#version: 2\n", "ScannerExcludedPaths");
    check_names_refused<pel::warlin_conf_t>(
        {
            {"a line break in the key", "Warlin/Zz\nLevel", "zap", "Warlin/Zz\\nLevel"},
            {"another section", "Other/ActionJokes", "delete", "Other/ActionJokes"},
            {"the program's command socket", "Warlin/PelSocket", "local:" + socket_dir + "/pel.sock",
             "Warlin/PelSocket"},
            {"a key the program does not keep", "Warlin/NoSuchKey", "1", "Warlin/NoSuchKey"},
        },
        pel_agent::warlin_app_id(), "Warlin", "kavex-warlin.conf", "#version: 3\n", "ExcludedPaths");
}

// A long value is judged whole: refused, the log shows its start; taken, the
// file holds it whole.
TEST(AgentKeys, LongValuesAreJudgedWhole) {
    installed_agent_t installed;
    installed.agent.es_mode = true;
    const std::string long_level(200000, 'x'), long_command(200000, 'c');
    site_t<pel::pel_conf_t> site(pel_agent::scanner_app_id(), "Scanner", "kavex-pel.conf", "#version: 2\n",
                                 "ScannerExcludedPaths");
    log_recorder_t log(LOG_WARNING);
    site.take(installed, {{"Level", long_level}, {"SoundCommand", long_command}});
    ASSERT_EQ(1u, log.lines.size());
    EXPECT_EQ("The agent's value of Level cannot be used and is not taken: '" +
                  long_level.substr(0, pel::shown_conf_length) + "...'",
              log.lines[0].second);
    EXPECT_EQ(std::string::npos, read_text(site.path).find(long_level));
    site.start();
    EXPECT_EQ("warning", site.conf->Level);
    EXPECT_EQ(long_command, site.conf->SoundCommand);
}

namespace {

// A value the agent sends that the program refuses, beside the values the
// table above takes for every key: the keys it names each have one line.
struct refusal_row_t {
    const char* what;
    lines_t sent;
    std::vector<std::string> refused;
};

// Each row is sent twice over a file that holds every key's good value, and
// read twice from the first sending: nothing of it reaches the file, so the
// values in force stay there and at the next start, and each refused value
// is named by one log line for each sending, however often it is read.
template <class Conf, std::size_t N>
void check_refusals(const key_row_t (&rows)[N], const std::vector<refusal_row_t>& refusals,
                    const pel_agent::agent_app_id_t& id, const std::string& section, const std::string& name,
                    const std::string& version_line, const std::string& own_key) {
    installed_agent_t installed;
    installed.agent.es_mode = true;
    site_t<Conf> site(id, section, name, version_line, own_key);
    lines_t good;
    for (const key_row_t& row : rows)
        good[row.key] = row.good;
    site.take(installed, good);
    const std::string in_force = read_text(site.path);
    for (const refusal_row_t& row : refusals) {
        SCOPED_TRACE(row.what);
        lines_t sent = good;
        for (const auto& v : row.sent)
            sent[v.first] = v.second;
        std::vector<std::pair<unsigned long, std::string>> expected;
        for (int sending = 0; sending < 2; ++sending)
            for (const std::string& key : row.refused)
                expected.push_back({LOG_WARNING, "The agent's value of " + key + " cannot be used and is not taken: '" +
                                                     pel::shown_conf_text(row.sent.at(key)) + "'"});
        log_recorder_t log(LOG_WARNING);
        site.take(installed, sent);
        // Read again, as a start reads the agent's values several times: the
        // same sending, said once.
        site.take(installed, sent);
        // The agent says its values changed and sends the row again.
        site.conf->agent_sends_anew();
        site.take(installed, sent);
        EXPECT_EQ(expected, log.lines);
        EXPECT_EQ(in_force, read_text(site.path));
        site.start();
        site.conf->store_config(true);
        EXPECT_EQ(in_force, read_text(site.path));
    }
}

} // namespace

TEST(AgentKeys, ValuesTheWindowCouldNotHaveStoredOrHoldingAControlCharacterAreRefusedOncePerSending) {
    check_refusals<pel::pel_conf_t>(
        main_keys,
        {
            {"a scan at an hour and a minute the window does not offer", {{"Schedule", "1 25 99"}}, {"Schedule"}},
            {"a scan time that is no time", {{"Schedule", "abc"}}, {"Schedule"}},
            {"a scan time without its minute", {{"Schedule", "1 2"}}, {"Schedule"}},
            {"a scan day the window does not offer", {{"Schedule", "32 1 1"}}, {"Schedule"}},
            {"a scan time the window writes otherwise", {{"Schedule", "1 02 3"}}, {"Schedule"}},
            {"no scan time", {{"Schedule", ""}}, {"Schedule"}},
            {"an updater period the system's schedule cannot hold", {{"UpdateTimeout", "1500"}}, {"UpdateTimeout"}},
            {"a sound that is no item of the sounds page", {{"Sounds", "0:1:0:,beep"}}, {"Sounds"}},
            {"a backslash before a letter the list grammar does not escape",
             {{"SoundCommand", "pl\\ay"}},
             {"SoundCommand"}},
            {"a backslash at the end", {{"ScanPathes", "/srv\\"}}, {"ScanPathes"}},
            {"a carriage return in the agent's address",
             {{"AgentAddress", "local:/tmp/agent.sock\rPelSocket=local:/tmp/evil"}},
             {"AgentAddress"}},
            {"a line break in the agent's address",
             {{"AgentAddress", "local:/tmp/agent.sock\nLevel = debug"}},
             {"AgentAddress"}},
            {"a carriage return in a free text", {{"RootCommand", "gksu\rLevel = debug"}}, {"RootCommand"}},
            {"a tab in the proxy's user", {{"ProxyUser", "us\ter"}}, {"ProxyUser"}},
            {"a line break in a list of paths", {{"ScanPathes", "/a\nLevel = zap"}}, {"ScanPathes"}},
            {"a line break written as the list grammar's escape", {{"ScanPathes", "/a\\nLevel = zap"}}, {"ScanPathes"}},
            {"a next-line character", {{"SoundCommand", "play\xc2\x85rm"}}, {"SoundCommand"}},
        },
        pel_agent::scanner_app_id(), "Scanner", "kavex-pel.conf", "#version: 2\n", "ScannerExcludedPaths");
    check_refusals<pel::warlin_conf_t>(
        monitor_keys,
        {
            {"a carriage return in the user's socket",
             {{"Socket", "local:/tmp/y.sock\rPelSocket=local:/tmp/evil"}},
             {"Socket"}},
            {"a carriage return in the main socket",
             {{"MainSocket", "local:/tmp/m.sock\rLevel=debug"}},
             {"MainSocket"}},
            {"a carriage return in the address", {{"Address", "local:/tmp/m.sock\rLevel=debug"}}, {"Address"}},
            {"a carriage return in the pid file", {{"PidFile", "/tmp/w.pid\rLog=/tmp/w.log"}}, {"PidFile"}},
            {"a line break in the pid file", {{"PidFile", "/tmp/w.pid\nLog=/tmp/w.log"}}, {"PidFile"}},
            {"a backslash before a letter in a free text", {{"MailTemplate", "Dear \\q"}}, {"MailTemplate"}},
            {"a tab in a list of paths", {{"ExcludedPaths", "/tmp\t/var"}}, {"ExcludedPaths"}},
        },
        pel_agent::warlin_app_id(), "Warlin", "kavex-warlin.conf", "#version: 3\n", "ExcludedPaths");
}

// The window stores any period with the automatic or no schedule (it is
// not used then), and a period the system's schedule holds with "every":
// so are the agent's.
TEST(AgentKeys, TheUpdatersModeAndPeriodAreTakenAsTheWindowStoresThem) {
    installed_agent_t installed;
    installed.agent.es_mode = true;
    site_t<pel::pel_conf_t> site(pel_agent::scanner_app_id(), "Scanner", "kavex-pel.conf", "#version: 2\n",
                                 "ScannerExcludedPaths");
    // Refused, only the values that would change one in force are named.
    const struct {
        const char* type;
        const char* timeout;
        std::vector<std::string> refused;
    } rows[] = {{"0", "1500", {}},           {"-1", "90", {}},
                {"1", "90", {"UpdateType"}}, {"1", "1500", {"UpdateType", "UpdateTimeout"}},
                {"1", "43200", {}},          {"1", "1500", {"UpdateTimeout"}}};
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.type) + " " + row.timeout);
        const lines_t before = file_lines(site.path);
        log_recorder_t log(LOG_WARNING);
        // Each row a sending of its own.
        site.conf->agent_sends_anew();
        site.take(installed, {{"UpdateType", row.type}, {"UpdateTimeout", row.timeout}});
        std::vector<std::pair<unsigned long, std::string>> expected;
        for (const std::string& key : row.refused)
            expected.push_back({LOG_WARNING, "The agent's value of " + key + " cannot be used and is not taken: '" +
                                                 (key == "UpdateType" ? row.type : row.timeout) + "'"});
        EXPECT_EQ(expected, log.lines);
        const lines_t stored = file_lines(site.path);
        const bool taken = row.refused.empty();
        EXPECT_EQ(taken ? row.type : before.at("/UpdateType"), stored.at("/UpdateType"));
        EXPECT_EQ(taken ? row.timeout : before.at("/UpdateTimeout"), stored.at("/UpdateTimeout"));
    }
}

namespace {

// The agent gives a key, then stops giving it while the program does not
// run: the next central start gives it its packaged value, in the program
// and in the file, and no longer remembers it. Central-protection mode left,
// the keys the agent gave are the user's own: a later central start leaves
// alone those the agent does not send.
template <class Conf>
void check_keys_across_starts(const pel_agent::agent_app_id_t& id, const std::string& section, const std::string& name,
                              const std::string& version_line, const std::string& own_key, const std::string& action,
                              const std::string& number, std::string Conf::*action_member) {
    installed_agent_t installed;
    installed.agent.es_mode = true;
    site_t<Conf> site(id, section, name, version_line, own_key);
    site.take(installed, {{action, "delete"}, {number, "30"}});
    EXPECT_EQ((std::set<std::string>{"/" + action, "/" + number}), site.remembered());

    // The next start: the agent sends the number alone.
    site.start();
    EXPECT_EQ("delete", (*site.conf).*action_member);
    site.take(installed, {{number, "30"}});
    EXPECT_EQ("report", (*site.conf).*action_member);
    EXPECT_EQ("report", file_lines(site.path)["/" + action]);
    EXPECT_EQ("30", file_lines(site.path)["/" + number]);
    EXPECT_EQ(std::set<std::string>{"/" + number}, site.remembered());

    // A start outside central-protection mode: the values stay, and are
    // the user's own from now on.
    site.take(installed, {{action, "delete"}});
    installed.agent.es_mode = false;
    site.start();
    site.conf->update();
    site.conf->release_agent_keys();
    site.conf->store_config(true);
    EXPECT_EQ(std::set<std::string>{}, site.remembered());
    EXPECT_EQ("delete", file_lines(site.path)["/" + action]);

    // Central again: what the agent does not send stays as it was.
    installed.agent.es_mode = true;
    site.start();
    site.take(installed, {});
    EXPECT_EQ("delete", (*site.conf).*action_member);
    EXPECT_EQ("delete", file_lines(site.path)["/" + action]);
    EXPECT_EQ(std::set<std::string>{}, site.remembered());
}

} // namespace

TEST(AgentKeys, AKeyTheAgentStopsSendingWhileTheProgramIsNotRunningTakesItsPackagedValueAtTheNextCentralStart) {
    check_keys_across_starts<pel::pel_conf_t>(pel_agent::scanner_app_id(), "Scanner", "kavex-pel.conf", "#version: 2\n",
                                              "ScannerExcludedPaths", "ScannerActionJokes", "NotifyTimeout",
                                              &pel::pel_conf_t::ScannerActionJokes);
    check_keys_across_starts<pel::warlin_conf_t>(pel_agent::warlin_app_id(), "Warlin", "kavex-warlin.conf",
                                                 "#version: 3\n", "ExcludedPaths", "ActionJokes", "ScanFileTimeout",
                                                 &pel::warlin_conf_t::ActionJokes);
}

namespace {

// Stores the configuration with its settings file's place taken by a
// folder when the store puts it there: the store stops halfway, as a kill
// would leave it. The file is back in its place afterwards.
template <class Conf>
void store_stopped_at_the_settings_file(Conf& conf, const std::string& path) {
    pel::conf_store_t store;
    conf.prepare_store(store, path, true);
    ASSERT_EQ(0, ::rename(path.c_str(), (path + ".kept").c_str()));
    ASSERT_EQ(0, ::mkdir(path.c_str(), 0700));
    EXPECT_THROW(store.commit(), pel::pel_error_t);
    ASSERT_EQ(0, ::rmdir(path.c_str()));
    ASSERT_EQ(0, ::rename((path + ".kept").c_str(), path.c_str()));
}

} // namespace

// The keys remembered are written around the settings file: the ones it is
// about to hold from the agent before it is put in place, the ones it no
// longer holds after. A store stopped at the file leaves every key it holds
// from the agent remembered, and the next start sets them right.
TEST(AgentKeys, AStoreStoppedHalfwayLeavesEveryKeyTheFileHoldsFromTheAgentRemembered) {
    installed_agent_t installed;
    installed.agent.es_mode = true;
    site_t<pel::warlin_conf_t> site(pel_agent::warlin_app_id(), "Warlin", "kavex-warlin.conf", "#version: 3\n",
                                    "ExcludedPaths");
    site.conf->store_config(true);
    installed.agent.config = {{"Warlin/ActionJokes", "delete"}};
    site.conf->update();
    store_stopped_at_the_settings_file(*site.conf, site.path);
    EXPECT_EQ(std::set<std::string>{"/ActionJokes"}, site.remembered());
    EXPECT_EQ("report", file_lines(site.path)["/ActionJokes"]);
    site.conf->store_config(true);
    EXPECT_EQ("delete", file_lines(site.path)["/ActionJokes"]);

    // Dropped: remembered until the file no longer holds it.
    installed.agent.config.clear();
    site.conf->update();
    store_stopped_at_the_settings_file(*site.conf, site.path);
    EXPECT_EQ(std::set<std::string>{"/ActionJokes"}, site.remembered());
    EXPECT_EQ("delete", file_lines(site.path)["/ActionJokes"]);
    // Killed there: the next central start sets it back.
    site.start();
    site.take(installed, {});
    EXPECT_EQ("report", file_lines(site.path)["/ActionJokes"]);
    EXPECT_EQ(std::set<std::string>{}, site.remembered());
}

// The remembered keys are the program's own state: a line that names no key
// the agent may give is left out, and the next store writes the file anew.
TEST(AgentKeys, ARememberedLineThatNamesNoKeyTheAgentMayGiveIsLeftOut) {
    installed_agent_t installed;
    installed.agent.es_mode = true;
    site_t<pel::pel_conf_t> site(pel_agent::scanner_app_id(), "Scanner", "kavex-pel.conf", "#version: 2\n",
                                 "ScannerExcludedPaths");
    write_text(site.path, "#version: 2\nNotifyTimeout = 42\nPelSocket = local:/nowhere/sock\n");
    write_text(pel::agent_keys_file_t::path_beside(site.path),
               "#version: 1\n/NotifyTimeout\n/PelSocket\nOther/Level\n/ScannerExcludedPaths\n");
    log_recorder_t log(LOG_WARNING);
    site.start();
    EXPECT_EQ(3u, log.lines.size());
    site.take(installed, {});
    const lines_t stored = file_lines(site.path);
    EXPECT_EQ("10", stored.at("/NotifyTimeout"));
    EXPECT_EQ("local:/nowhere/sock", stored.at("/PelSocket"));
    EXPECT_EQ("#version: 1\n", read_text(pel::agent_keys_file_t::path_beside(site.path)));
}

namespace {

// Whether an empty value of the key reads as the packaged one: a key with a
// value the program cannot use, but for the texts the window writes in a
// form of its own (the scan's time, the sounds), which a file keeps empty.
template <std::size_t N>
bool empty_means_nothing(const key_row_t (&rows)[N], const std::string& key) {
    if (key == "Schedule" || key == "Sounds")
        return false;
    for (const key_row_t& row : rows)
        if (key == row.key)
            return row.bad != nullptr;
    ADD_FAILURE() << key << " has no row";
    return false;
}

// A user's file with every key the packaged one has, each empty, read over
// the packaged one and stored: where empty means nothing the packaged value,
// elsewhere the empty value.
template <class Conf, std::size_t N>
void check_empty_keys(const key_row_t (&rows)[N], const std::string& name, const std::string& version_line,
                      const std::string& packaged_path) {
    const lines_t packaged = packaged_lines(packaged_path);
    std::string text = version_line;
    for (const auto& line : packaged)
        text += line.first.substr(1) + " = \n";
    const std::string path = temp_dir() + "/" + name;
    write_text(path, text);
    Conf conf;
    conf.init_config(path);
    conf.store_config(true);
    const lines_t stored = file_lines(path);
    for (const auto& line : packaged) {
        const std::string key = line.first.substr(1);
        if (key == "PelSocket")
            continue;
        std::string expected = empty_means_nothing(rows, key) ? as_stored(line.second) : std::string();
        // The permanent exclusions of on-demand scans come with any list,
        // and with the monitor's.
        if (key == "ScannerExcludedPaths" || key == "ExcludedPaths")
            expected = ",/proc,/dev";
        EXPECT_EQ(expected, stored.at(line.first)) << key;
    }
}

} // namespace

TEST(AgentKeys, AnEmptyValueInTheMainOrTheMonitorFileReadsByItsKind) {
    check_empty_keys<pel::pel_conf_t>(main_keys, "kavex-pel.conf", "#version: 2\n",
                                      pel::pel_conf_t::default_conf_path());
    check_empty_keys<pel::warlin_conf_t>(monitor_keys, "kavex-warlin.conf", "#version: 3\n",
                                         pel::warlin_conf_t::default_conf_path());
}

// The per-user engine file: an empty value reads as what a per-user file
// made now holds; the proxy's login, password and server keep it empty.
TEST(AgentKeys, AnEmptyValueInTheEngineFileReadsAsThePerUserValue) {
    pel::scanner_conf_t made;
    made.init_config(pel::values::sys_kavex_ini());
    made.set_mandatory_values();
    const std::string made_path = temp_dir() + "/made.ini";
    made.store_config(made_path, true);
    const lines_t expected = file_lines(made_path);

    std::string text = "#version: 2\n";
    std::string section;
    for (const auto& line : expected) {
        const std::string key_section = line.first.substr(0, line.first.find('/'));
        if (key_section != section)
            text += "[" + (section = key_section) + "]\n";
        text += line.first.substr(line.first.find('/') + 1) + " = \n";
    }
    const std::string path = temp_dir() + "/kavex32.ini";
    write_text(path, text);
    pel::scanner_conf_t conf;
    conf.init_config(path);
    conf.store_config(path, true);
    const lines_t stored = file_lines(path);
    for (const auto& line : expected) {
        const bool proxy = line.first.rfind("Updater/Proxy", 0) == 0;
        EXPECT_EQ(proxy ? std::string() : line.second, stored.at(line.first)) << line.first;
    }
}

// The actions the agent's values are judged by are the ones the Settings
// window shows: a word taken from the agent never stops the window's reset,
// and no word the window shows is refused.
TEST(AgentKeys, TheActionsTakenFromTheAgentAreTheOnesTheWindowShows) {
    const pel::conf_word_t action = pel::packaged_action();
    for (const char* text : {"pass", "ignore", "report", "move", "quarantine", "truncate", "delete", "remove", "cure",
                             "Report", "CURE", " move ", "zap", "report,move", "reports", "repor"}) {
        SCOPED_TRACE(text);
        const conf_opt_value_t value{std::string(text)};
        bool shown = true;
        try {
            pel::settings_actions::action_to_combo(value.get_string());
        } catch (const std::exception&) {
            shown = false;
        }
        EXPECT_EQ(shown, action.usable(value));
    }
}
