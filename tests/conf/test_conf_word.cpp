// Words the program acts on in the settings files (actions, where the log
// goes and at which level, sockets, the language): an empty value, which the
// program itself stores for a parameter the agent no longer sends, reads as
// the packaged word; and settings edited in a copy are the program's only
// once stored.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "conf/commit_settings.h"
#include "conf/conf_words.h"
#include "conf/pel_conf.h"
#include "conf_test_support.h"
#include "monitor/warlin_conf.h"
#include "user_conf_file.h"

using namespace conf_test;

namespace {

typedef std::string pel::pel_conf_t::*main_word_t;
typedef std::string pel::warlin_conf_t::*monitor_word_t;

const struct {
    const char* key;
    main_word_t member;
} main_words[] = {
    {"Log", &pel::pel_conf_t::Log},
    {"Level", &pel::pel_conf_t::Level},
    {"AgentAddress", &pel::pel_conf_t::AgentAddress},
    {"SyslogFacility", &pel::pel_conf_t::SyslogFacility},
    {"SyslogPriority", &pel::pel_conf_t::SyslogPriority},
    {"Language", &pel::pel_conf_t::Language},
    {"PelSocket", &pel::pel_conf_t::PelSocket},
    {"ScannerInfectedFiles", &pel::pel_conf_t::ScannerInfectedFiles},
    {"ScannerIncurableFiles", &pel::pel_conf_t::ScannerIncurableFiles},
    {"ScannerSuspiciousFiles", &pel::pel_conf_t::ScannerSuspiciousFiles},
    {"ScannerActionAdware", &pel::pel_conf_t::ScannerActionAdware},
    {"ScannerActionDialers", &pel::pel_conf_t::ScannerActionDialers},
    {"ScannerActionJokes", &pel::pel_conf_t::ScannerActionJokes},
    {"ScannerActionHacktools", &pel::pel_conf_t::ScannerActionHacktools},
    {"ScannerActionRiskware", &pel::pel_conf_t::ScannerActionRiskware},
};

const struct {
    const char* key;
    monitor_word_t member;
} monitor_words[] = {
    {"InfectedFiles", &pel::warlin_conf_t::InfectedFiles},   {"SuspiciousFiles", &pel::warlin_conf_t::SuspiciousFiles},
    {"IncurableFiles", &pel::warlin_conf_t::IncurableFiles}, {"ActionAdware", &pel::warlin_conf_t::ActionAdware},
    {"ActionDialers", &pel::warlin_conf_t::ActionDialers},   {"ActionJokes", &pel::warlin_conf_t::ActionJokes},
    {"ActionRiskware", &pel::warlin_conf_t::ActionRiskware}, {"ActionHacktools", &pel::warlin_conf_t::ActionHacktools},
};

// Ways an empty value stands in a file.
const char* const empty_texts[] = {"", "  ", "\"\"", "''"};

pel::pel_conf_t packaged_main() {
    pel::pel_conf_t packaged;
    packaged.init_packaged_config(pel::pel_conf_t::default_conf_path());
    return packaged;
}

pel::warlin_conf_t packaged_monitor() {
    pel::warlin_conf_t packaged;
    packaged.init_packaged_config(pel::warlin_conf_t::default_conf_path());
    return packaged;
}

} // namespace

TEST(ConfWord, AnEmptyWordReadsAsThePackagedOneAndIsStoredSo) {
    const pel::pel_conf_t main_packaged = packaged_main();
    const pel::warlin_conf_t monitor_packaged = packaged_monitor();
    for (const char* text : empty_texts) {
        SCOPED_TRACE(std::string("'") + text + "'");
        std::string main_lines, monitor_lines = "#version: 3\n";
        for (const auto& w : main_words)
            main_lines += std::string(w.key) + " = " + text + "\n";
        for (const auto& w : monitor_words)
            monitor_lines += std::string(w.key) + " = " + text + "\n";
        log_recorder_t log(7);
        user_conf_file_t main(main_lines);
        const std::string monitor_path = temp_dir() + "/kavex-warlin.conf";
        write_text(monitor_path, monitor_lines);
        pel::warlin_conf_t monitor;
        monitor.init_config(monitor_path);
        for (const auto& w : main_words) {
            EXPECT_FALSE((main_packaged.*w.member).empty()) << w.key;
            EXPECT_EQ(main_packaged.*w.member, main.conf.*w.member) << w.key;
        }
        for (const auto& w : monitor_words)
            EXPECT_EQ(monitor_packaged.*w.member, monitor.*w.member) << w.key;
        EXPECT_EQ(std::vector<std::string>{}, warnings(log));
        EXPECT_EQ("", main.err);

        // Stored, the files hold the words.
        main.conf.store_config(false);
        monitor.store_config(false);
        const std::string main_text = read_text(main.path), monitor_text = read_text(monitor_path);
        for (const auto& w : main_words)
            EXPECT_NE(std::string::npos, main_text.find(std::string("\n") + w.key + " = " +
                                                        conf_opt_value_t(main_packaged.*w.member).get_string() + "\n"))
                << w.key << "\n"
                << main_text;
        for (const auto& w : monitor_words)
            EXPECT_NE(std::string::npos, monitor_text.find(std::string("\n") + w.key + " = report\n")) << w.key << "\n"
                                                                                                       << monitor_text;
    }
}

// A word that is not empty is what the file says, known or not: where it is
// used, it is told about with the file and the key.
TEST(ConfWord, AWordThatIsNotEmptyIsReadAsItIs) {
    const user_conf_file_t file("ScannerActionJokes = zap\nLevel = Debug\nScannerInfectedFiles = Quarantine\n");
    EXPECT_EQ("zap", file.conf.ScannerActionJokes);
    EXPECT_EQ("Debug", file.conf.Level);
    EXPECT_EQ("Quarantine", file.conf.ScannerInfectedFiles);
}

// In central-protection mode: the agent sends a monitor key, then no longer
// sends it. The layer leaves the key empty; the program acts on, and stores,
// the packaged word.
TEST(ConfWord, AMonitorKeyTheAgentNoLongerSendsEndsAtThePackagedWord) {
    installed_agent_t installed;
    installed.agent.es_mode = true;
    const std::string path = temp_dir() + "/kavex-warlin.conf";
    write_text(path, "#version: 3\nActionJokes = report\n");
    pel::warlin_conf_t conf;
    conf.init_config(path);
    conf.add_agent(pel_agent::warlin_app_id(), "Warlin", {{"Warlin/ExcludedPaths", ""}});

    installed.agent.config = {{"Warlin/ActionJokes", "delete"}};
    conf.update();
    conf.store_config(true);
    EXPECT_EQ("delete", conf.ActionJokes);

    installed.agent.config = {{"Warlin/InfectedFiles", "move"}};
    conf.update();
    conf.store_config(true);
    EXPECT_EQ("report", conf.ActionJokes);
    EXPECT_EQ("move", conf.InfectedFiles);
    const std::string stored = read_text(path);
    EXPECT_NE(std::string::npos, stored.find("\nActionJokes = report\n")) << stored;
    EXPECT_NE(std::string::npos, stored.find("\nInfectedFiles = move\n")) << stored;
}

// Settings edited in a copy and committed: a store that fails leaves the
// program's object as it was, in its members and in its back end (which a
// refresh from the agent reads again); one that succeeds makes the copy the
// program's, and tells whoever listens.
TEST(ConfWord, EditedSettingsAreTheProgramsOnlyOnceStored) {
    installed_agent_t installed;
    installed.agent.es_mode = true;
    user_conf_file_t file("NotifyTimeout = 15\n");
    pel::pel_conf_t& program = file.conf;
    program.add_agent(pel_agent::scanner_app_id(), "Scanner", {{"Scanner/ScannerExcludedPaths", ""}});
    int told = 0;
    program.sig_changed.connect([&told] { ++told; });

    pel::pel_conf_t edited(program);
    edited.NotifyTimeout = 42;
    ASSERT_EQ(15, program.NotifyTimeout);
    // The file cannot be replaced.
    ASSERT_EQ(0, ::unlink(file.path.c_str()));
    ASSERT_EQ(0, ::mkdir(file.path.c_str(), 0700));
    const auto store = [](pel::pel_conf_t& conf) { conf.store_config(false); };
    EXPECT_THROW(pel::commit_settings(program, edited, store), std::exception);
    EXPECT_EQ(15, program.NotifyTimeout);
    program.update();
    EXPECT_EQ(15, program.NotifyTimeout);
    EXPECT_EQ(0, told);
    EXPECT_TRUE(installed.agent.sent.empty());

    ASSERT_EQ(0, ::rmdir(file.path.c_str()));
    pel::commit_settings(program, edited, store);
    EXPECT_EQ(42, program.NotifyTimeout);
    EXPECT_EQ(1, told);
    EXPECT_EQ(1u, installed.agent.sent.size());
    EXPECT_NE(std::string::npos, read_text(file.path).find("\nNotifyTimeout = 42\n"));
}

// What the words of the program's command socket and log take: what the
// start can use, judged the same for the agent's values and for the start.
TEST(ConfWord, TheProgramsSocketAndLogTakeOnlyWhatAStartCanUse) {
    const std::string dir = temp_dir();
    const std::string file = dir + "/plain";
    write_text(file, "not a folder\n");
    const std::string socket = dir + "/old.sock";
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    socket.copy(address.sun_path, sizeof address.sun_path - 1);
    ASSERT_EQ(0, ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address));
    ::close(fd);
    const std::string too_long = dir + "/" + std::string(sizeof address.sun_path, 's');
    struct row_t {
        const char* what;
        std::string word;
        bool listen;
        bool log;
    };
    const row_t rows[] = {
        {"a new socket in a folder there", "local:" + dir + "/pel.sock", true, false},
        {"a socket left by an earlier run", "local:" + socket, true, false},
        {"a folder that is not there", "local:" + dir + "/missing/pel.sock", false, false},
        {"a file in place of the folder", "local:" + file + "/pel.sock", false, false},
        {"a path too long for a socket", "local:" + too_long, false, false},
        {"a relative path", "local:pel.sock", false, false},
        {"no local address", dir + "/pel.sock", false, true},
        {"a folder's own path", "local:" + dir + "/", false, false},
        {"the system log", "syslog", false, true},
        {"a new log file", dir + "/kavex-pel.log", false, true},
        {"a log file there", file, false, true},
        {"a log in a folder that is not there", dir + "/missing/kavex-pel.log", false, false},
        {"a folder for a log file", dir, false, false},
        {"a relative log file", "kavex-pel.log", false, false},
    };
    const pel::conf_word_t listen = pel::listen_address_word("local:/x");
    const pel::conf_word_t log = pel::own_log_target_word("syslog");
    for (const row_t& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(row.listen, listen.usable(conf_opt_value_t(row.word)));
        EXPECT_EQ(row.log, log.usable(conf_opt_value_t(row.word)));
    }
}
