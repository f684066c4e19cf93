#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "store_fixture.h"

namespace {

// Runs one quarantine in a child that dies at the named step (or, with
// step null, under a file-size limit that stops the information file).
void quarantine_and_die(store_fixture_t& f, const std::string& path, const char* step) {
    const pid_t pid = fork();
    ASSERT_LE(0, pid);
    if (pid == 0) {
        if (step) {
            const std::string wanted = step;
            f.store.set_step_hook([wanted](const char* name) {
                if (wanted == name)
                    raise(SIGKILL);
            });
        } else {
            const rlimit limit = {64, 64};
            setrlimit(RLIMIT_FSIZE, &limit);
        }
        try {
            pel::qu_file_t file(path, false);
            file.status.report = std::string(4096, 'r');
            f.store.to_quarantine(file, false);
        } catch (...) {
            _exit(3);
        }
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(pid, waitpid(pid, &status, 0));
}

// The incoming file is at its own place or in the store, whole, and every
// stored file has an information file naming where it came from.
void expect_nothing_lost(store_fixture_t& f, const std::string& path, const std::string& content) {
    int copies = exists_lstat(path) && read_text(path) == content ? 1 : 0;
    for (const auto& entry : f.store.get_file_list()) {
        EXPECT_TRUE(exists_lstat(entry->get_info_file_name())) << entry->current_path;
        EXPECT_EQ(path, entry->status.original_name) << entry->current_path;
        if (read_text(entry->current_path) == content)
            ++copies;
    }
    EXPECT_EQ(1, copies);
}

TEST(QuarantineCrash, AKillAtAnyStepLosesNothing) {
    const char* const steps[] = {"info_written", "moved", nullptr};
    for (const bool older_entry : {false, true}) {
        for (const char* step : steps) {
            SCOPED_TRACE(std::string(step ? step : "file size limit") + (older_entry ? ", older entry" : ""));
            store_fixture_t f;
            if (older_entry)
                f.put(f.make_file("a/x.bin", "older"));
            const std::string path = f.make_file("a/x.bin", "incoming");
            quarantine_and_die(f, path, step);
            expect_nothing_lost(f, path, "incoming");
        }
    }
}

// Runs one removal of the stored entry in a child that dies at the named
// step.
void remove_and_die(store_fixture_t& f, const std::string& stored, const char* step) {
    const pid_t pid = fork();
    ASSERT_LE(0, pid);
    if (pid == 0) {
        const std::string wanted = step;
        f.store.set_step_hook([wanted](const char* name) {
            if (wanted == name)
                raise(SIGKILL);
        });
        try {
            pel::qu_file_t entry(stored, true);
            f.store.remove(entry);
        } catch (...) {
            _exit(3);
        }
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(pid, waitpid(pid, &status, 0));
    ASSERT_TRUE(WIFSIGNALED(status)) << "the child was not killed at " << step;
}

// What the folder holds that nobody would see or that would mislead: an
// information file without its file, a file the listing leaves out.
std::vector<std::string> orphans_and_hidden(store_fixture_t& f) {
    std::vector<std::string> listed;
    for (const auto& entry : f.store.get_file_list())
        listed.push_back(entry->current_path);
    std::vector<std::string> wrong;
    for (const std::string& path : fs::get_file_list(f.dir)) {
        const std::string suffix = "__file_info";
        const bool info =
            path.size() > suffix.size() && path.compare(path.size() - suffix.size(), suffix.size(), suffix) == 0;
        if (info && !exists_lstat(path.substr(0, path.size() - suffix.size())))
            wrong.push_back("orphan " + path);
        if (!info && std::find(listed.begin(), listed.end(), path) == listed.end())
            wrong.push_back("hidden " + path);
    }
    return wrong;
}

// Killed between its two steps, an entry's removal leaves, after the next
// start, no information file without its file and no file unlisted, for
// this program's entries and the monitor's alike; the file, left of
// unknown origin, removes again. A kill while a file was put in leaves
// nothing either.
TEST(QuarantineCrash, AKillHalfwayLeavesNoOrphanAfterTheNextStartAndHidesNothing) {
    const struct {
        const char* what;
        const char* process;
        bool removing;
        const char* step;
    } rows[] = {
        {"this program's entry removed", "", true, "remove_halfway"},
        {"the monitor's entry removed", "kavex-warlin", true, "remove_halfway"},
        {"a file put in", "", false, "info_written"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        store_fixture_t f;
        const std::string path = f.make_file("a/x.bin", "infected");
        if (r.removing) {
            pel::qu_file_t file = f.put(path);
            file.status.process = r.process;
            f.store.create_info_file(file);
            remove_and_die(f, file.current_path, r.step);
        } else {
            quarantine_and_die(f, path, r.step);
        }
        f.store.drop_orphan_info_files();
        EXPECT_TRUE(orphans_and_hidden(f).empty()) << testing::PrintToString(orphans_and_hidden(f));
        for (const auto& entry : f.store.get_file_list())
            f.store.remove(*entry);
        EXPECT_TRUE(fs::get_file_list(f.dir).empty()) << testing::PrintToString(fs::get_file_list(f.dir));
    }
}

// Only this program's information files are dropped, and only those whose
// file is gone; records of restores under way are not information files.
TEST(QuarantineCrash, TheStartDropsOnlyThisProgramsInformationWithoutItsFile) {
    store_fixture_t f;
    ASSERT_EQ(0, mkdir(f.dir.c_str(), 0700));
    const auto info = [&](const std::string& name, const std::string& process) {
        write_text(f.dir + "/" + name + "__file_info", "time = 5\noriginal_name = /a/" + name +
                                                           "\nmode = 33188\nuid = 0\ngid = 0\nprocess = " + process +
                                                           "\nstate = \n");
    };
    info("ours.bin", "");
    info("older.bin", "kavex-pel");
    info("monitors.bin", "kavex-warlin");
    info("kept.bin", "");
    write_text(f.dir + "/kept.bin", "kept");
    info("linked.bin", "");
    ASSERT_EQ(0, symlink("/nonexistent", (f.dir + "/linked.bin").c_str()));
    write_text(f.dir + "/x.bin__restoring__file_info", "time = 5\n");
    ASSERT_EQ(0, mkdir((f.dir + "/folder__file_info").c_str(), 0700));

    testing::internal::CaptureStderr();
    const std::vector<std::string> dropped = f.store.drop_orphan_info_files();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ((std::vector<std::string>{f.dir + "/older.bin__file_info", f.dir + "/ours.bin__file_info"}), dropped);
    for (const char* left : {"monitors.bin__file_info", "kept.bin__file_info", "linked.bin__file_info",
                             "x.bin__restoring__file_info", "folder__file_info"})
        EXPECT_TRUE(exists_lstat(f.dir + "/" + left)) << left;
    EXPECT_NE(std::string::npos, err.find("quarantine (Info): ")) << err;
    // No store yet: nothing to drop, nothing said.
    store_fixture_t empty;
    EXPECT_TRUE(empty.store.drop_orphan_info_files().empty());
}

TEST(QuarantineCrash, AFailedInformationFileLeavesTheFileInPlace) {
    store_fixture_t f;
    const std::string path = f.make_file("a/x.bin", "incoming");
    signal(SIGXFSZ, SIG_IGN);
    quarantine_and_die(f, path, nullptr);
    signal(SIGXFSZ, SIG_DFL);
    EXPECT_EQ("incoming", read_text(path));
    EXPECT_TRUE(f.store.get_file_list().empty());
    EXPECT_TRUE(fs::get_file_list(f.dir).empty());
}

} // namespace
