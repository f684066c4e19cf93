#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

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
    const char* const steps[] = {"info_written", "old_removed", "moved", nullptr};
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
