// Several settings files stored as one: nothing is put in place, and no
// object of the program takes a value, until every file is ready and the
// agent has taken what it keeps.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "conf/commit_settings.h"
#include "conf/pel_conf.h"
#include "conf/scanner_conf.h"
#include "conf_test_support.h"
#include "user_conf_file.h"

using namespace conf_test;

namespace {

// The engine's file and the main settings in one directory, the main
// settings under the agent layer.
struct two_files_t {
    two_files_t()
        : main("NotifyTimeout = 15\nScannerExcludedPaths = /old\n"), dir(main.path.substr(0, main.path.rfind('/'))) {
        engine_path = dir + "/kavex32.ini";
        write_text(engine_path, "#version: 2\n[Daemon]\nFileTimeout = 60\n");
        main.conf.add_agent(pel_agent::scanner_app_id(), "Scanner", {{"Scanner/ScannerExcludedPaths", ""}});
        main.conf.sig_changed.connect([this] { ++told; });
        engine_before = read_text(engine_path);
        main_before = read_text(main.path);
    }
    // Stores a timeout of 5 minutes and a new exclusion, as Apply does.
    void store() {
        pel::scanner_conf_t engine;
        engine.init_config(engine_path);
        engine.daemon_file_timeout = 300;
        pel::pel_conf_t edited(main.conf);
        edited.NotifyTimeout = 42;
        edited.ScannerExcludedPaths = {"/new"};
        pel::settings_commit_t commit;
        commit.add(engine, engine_path, true);
        commit.add(main.conf, edited, false);
        commit.commit();
    }

    user_conf_file_t main;
    std::string dir;
    std::string engine_path;
    std::string engine_before, main_before;
    int told = 0;
};

void block(const std::string& path) {
    ASSERT_EQ(0, ::unlink(path.c_str()));
    ASSERT_EQ(0, ::mkdir(path.c_str(), 0700));
}

} // namespace

TEST(SettingsCommit, AFailingStepStoresNothingAnywhere) {
    const struct {
        const char* step;
        std::function<void(two_files_t&, agent_double_t&)> fail;
    } cases[] = {
        {"the engine's file", [](two_files_t& f, agent_double_t&) { block(f.engine_path); }},
        {"the main file", [](two_files_t& f, agent_double_t&) { block(f.main.path); }},
        {"the agent", [](two_files_t&, agent_double_t& agent) { agent.fail_requests = true; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.step);
        installed_agent_t installed;
        installed.agent.es_mode = true;
        two_files_t f;
        c.fail(f, installed.agent);
        const int files = entries(f.dir);
        EXPECT_THROW(f.store(), std::exception);

        // Every file as it was (a blocked one stays a folder), no temporary
        // file beside them, and the program's object as it was.
        struct stat st;
        if (::stat(f.engine_path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
            EXPECT_EQ(f.engine_before, read_text(f.engine_path));
        }
        if (::stat(f.main.path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
            EXPECT_EQ(f.main_before, read_text(f.main.path));
        }
        EXPECT_EQ(files, entries(f.dir));
        EXPECT_EQ(15, f.main.conf.NotifyTimeout);
        EXPECT_EQ(0, f.told);
        // A file that could not be made ready asks nothing of the agent.
        EXPECT_TRUE(installed.agent.sent.empty());
    }
}

TEST(SettingsCommit, AllReadyAllInPlaceAndTheAgentAskedOnce) {
    installed_agent_t installed;
    installed.agent.es_mode = true;
    two_files_t f;
    const int files = entries(f.dir);
    f.store();
    EXPECT_NE(std::string::npos, read_text(f.engine_path).find("FileTimeout = 300\n"));
    EXPECT_NE(std::string::npos, read_text(f.main.path).find("\nNotifyTimeout = 42\n"));
    EXPECT_EQ(files, entries(f.dir));
    EXPECT_EQ(0600u, file_mode(f.main.path));
    EXPECT_EQ(42, f.main.conf.NotifyTimeout);
    ASSERT_EQ(1u, installed.agent.sent.size());
    // The rows that are always excluded go with every stored list.
    EXPECT_EQ("/new,/proc,/dev", installed.agent.sent[0].second.at("Scanner/ScannerExcludedPaths"));
    // The program's object took the stored back end: a refresh reads it.
    f.main.conf.update();
    EXPECT_EQ(42, f.main.conf.NotifyTimeout);
}
