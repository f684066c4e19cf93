/*
 * Runs each file action (remove, move to the Quarantine, replace with cured content, gzip copy)
 * over a table of names that would break a shell command, in four cases: a folder the person can
 * write or one owned by root, each with backups kept or not. Every action runs inside
 * actions_fixture_t::run, whose result gives whether it finished, the events it emitted and the
 * argument lists of its root calls. The helpers search and print those events, read the store's
 * entries, decompress a copy and list a folder. After each table, no MARKER file may exist,
 * because one would appear only if a name's shell text had run.
 */
#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "actions_fixture.h"
#include "base/display_name.h"
#include "base/file_util.h"
#include "quarantine/quarantine.h"
#include "threats/pel_actions.h"
#include "threats/root_file_act.h"

using kavex_test::actions_fixture_t;
using kavex_test::other_uid;

// Declared so that posix_spawnp in gunzip can hand gzip the test's own environment, which lets
// gzip be found on PATH.
extern char** environ;

namespace {

// Matches a whole event string anywhere in the list, whatever its position.
bool has(const std::vector<std::string>& events, const std::string& e) {
    return std::find(events.begin(), events.end(), e) != events.end();
}

// Turns the events into "[a] [b] " so that a failed expectation prints all of them.
std::string joined(const std::vector<std::string>& events) {
    std::string s;
    for (const auto& e : events)
        s += "[" + e + "] ";
    return s;
}

// The root calls that carry `path` as one whole argument.
bool path_is_one_argument(const std::vector<std::vector<std::string>>& calls, const std::string& path) {
    // Each call's arguments are compared whole, so a name such as "x'; touch MARKER #" passes only
    // when it reaches root as a single unsplit element.
    for (const auto& c : calls)
        if (std::find(c.begin(), c.end(), path) != c.end())
            return true;
    return false;
}

// The scanner result the actions take, whose report line names the path as infected.
pel::file_result_t detected(const std::string& path) {
    return pel::file_result_t(path, pel::file_result_t::src_scanner, path + " infected with EICAR-Test-File\n", 1,
                              kavex::ipc::action_status_nothing);
}

std::vector<pel::qu_file_t> stored(const actions_fixture_t& f) {
    // Each entry is copied out of what get_file_list points at, so the returned values stay usable
    // after the store object is gone.
    pel::quarantine_t store(f.store(), static_cast<uint32_t>(-1), static_cast<uint32_t>(-1), static_cast<uint32_t>(-1));
    std::vector<pel::qu_file_t> out;
    for (const auto& q : store.get_file_list())
        out.push_back(*q);
    return out;
}

// The fixture forks for every action, so the test process must hold no
// thread of its own at that moment: the program's runners leave a thread
// behind that may still hold an allocator lock, which the forked child would
// then wait for forever. posix_spawn starts gzip without such a thread.
std::string gunzip(const std::string& path) {
    // O_CLOEXEC keeps the read end out of gzip; the write end reaches gzip only through the dup2
    // onto its standard output.
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0)
        return "<pipe failed>";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    const char* argv[] = {"gzip", "-dc", "--", path.c_str(), nullptr};
    pid_t pid = -1;
    const int spawned = posix_spawnp(&pid, "gzip", &actions, nullptr, const_cast<char* const*>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    std::string out;
    char buf[4096];
    ssize_t n;
    while ((n = ::read(fds[0], buf, sizeof buf)) > 0)
        out.append(buf, static_cast<std::size_t>(n));
    ::close(fds[0]);
    // Checked after the read loop, which ends at once when gzip never started, because the only
    // write end is already closed.
    if (spawned != 0)
        return "<gzip not started>";
    int status = 0;
    waitpid(pid, &status, 0);
    // Output counts only on exit status 0; the marker strings make a failure show its cause in the
    // comparison.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? out : "<gzip failed>";
}

// Lists names in readdir order without "." and ".."; a folder that cannot be opened gives an empty
// list.
std::vector<std::string> fs_list_names(const std::string& dir) {
    std::vector<std::string> out;
    if (DIR* d = opendir(dir.c_str())) {
        while (const dirent* e = readdir(d))
            if (std::string(e->d_name) != "." && std::string(e->d_name) != "..")
                out.push_back(e->d_name);
        closedir(d);
    }
    return out;
}

// No hostile name ran its command anywhere.
void expect_no_marker(const std::string& folder) {
    // A relative name, so a command that ran in the test's working directory is caught as well as
    // one that ran in the folder.
    EXPECT_FALSE(exists_lstat("MARKER"));
    EXPECT_FALSE(exists_lstat(folder + "/MARKER"));
}

// root_owned picks the root folder and owner 0; keep is passed on to run and decides whether the
// store holds a backup, as the remove and replace tests count.
struct folder_case_t {
    bool root_owned;
    bool keep;
};

class actions_table_t : public ::testing::TestWithParam<folder_case_t> {
protected:
    // Each test instance gets its own fixture, so the four cases share no folders or store.
    std::string folder() const { return GetParam().root_owned ? f.root_owned() : f.writable(); }
    uid_t owner() const { return GetParam().root_owned ? 0 : other_uid; }
    bool keep() const { return GetParam().keep; }
    actions_fixture_t f;
};

// Quotes, command substitution, backticks and a line feed would each split or run a shell command,
// and a leading dash would be read as an option.
const std::vector<std::string> names = {
    "plain.bin", "x'; touch MARKER #", "q\"uote", "$(touch MARKER)", "back`touch MARKER`", "line\nfeed", "-dash",
};

TEST_P(actions_table_t, remove_deletes_the_file_journals_and_hands_the_record_on) {
    for (const auto& name : names) {
        const std::string path = folder() + "/" + name;
        f.make_file(path, "virus", owner(), 0644);
        const auto out = f.run([&] { pel_actions::remove(detected(path), false); }, keep());
        ASSERT_TRUE(out.finished) << name;
        EXPECT_FALSE(exists_lstat(path)) << name;
        EXPECT_TRUE(has(out.events, "journal 7 " + pel_utils::display_path(path) + " - removed")) << joined(out.events);
        EXPECT_TRUE(has(out.events, "results 6 " + path)) << joined(out.events);
        EXPECT_TRUE(has(out.events, "scan 6 " + path)) << joined(out.events);
        // Root is called exactly when the file is root's, and never for the writable folder.
        EXPECT_EQ(GetParam().root_owned, !out.root_calls.empty()) << name;
        if (GetParam().root_owned) {
            EXPECT_TRUE(path_is_one_argument(out.root_calls, path)) << name;
        }
    }
    expect_no_marker(folder());
    const auto entries = stored(f);
    // Backups exist only when keep is set, and each one is in the "temp" state.
    EXPECT_EQ(keep() ? names.size() : 0u, entries.size());
    for (const auto& e : entries)
        EXPECT_EQ("temp", e.status.state);
}

TEST_P(actions_table_t, move_puts_the_file_into_the_store) {
    for (const auto& name : names) {
        const std::string path = folder() + "/" + name;
        f.make_file(path, "virus " + name, owner(), 0644);
        const auto out = f.run([&] { pel_actions::move(detected(path), false); }, keep());
        ASSERT_TRUE(out.finished) << name;
        EXPECT_FALSE(exists_lstat(path)) << name;
        EXPECT_TRUE(has(out.events, "journal 7 " + pel_utils::display_path(path) + " - moved to Quarantine"))
            << joined(out.events);
        EXPECT_TRUE(has(out.events, "results 5 " + path)) << joined(out.events);
        EXPECT_TRUE(has(out.events, "scan 5 " + path)) << joined(out.events);
        if (GetParam().root_owned) {
            // One root call to file_act_program with "move" and the path as its fourth argument;
            // ASSERT_LT makes sure index 3 exists before it is read.
            ASSERT_EQ(1u, out.root_calls.size()) << name;
            ASSERT_LT(3u, out.root_calls[0].size()) << name;
            EXPECT_EQ(pel_actions::file_act_program(), out.root_calls[0][0]);
            EXPECT_EQ("move", out.root_calls[0][1]);
            EXPECT_EQ(path, out.root_calls[0][3]);
        }
    }
    expect_no_marker(folder());
    // Every file arrived whole, with its owner. (The store's information
    // file cannot hold a line feed in a name, so names are not compared.)
    const auto entries = stored(f);
    // A moved file always lands in the store, whatever keep says.
    ASSERT_EQ(names.size(), entries.size());
    std::vector<std::string> contents, expected;
    for (const auto& e : entries) {
        contents.push_back(read_text(e.current_path));
        EXPECT_EQ(owner(), e.status.uid) << e.status.original_name;
    }
    for (const auto& name : names)
        expected.push_back("virus " + name);
    // Both lists are sorted because the test makes no assumption about the order of the store's
    // entries.
    std::sort(contents.begin(), contents.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(expected, contents);
}

TEST_P(actions_table_t, replace_keeps_mode_and_owner_and_writes_the_cured_content) {
    for (const auto& name : names) {
        const std::string path = folder() + "/" + name;
        // Mode 0755 makes a lost execute bit show up in the check of the mode below.
        f.make_file(path, "virus", owner(), 0755);
        const auto out =
            f.run([&] { pel_actions::replace_file(detected(path), "cured\n", kavex_test::sent_as_now(path), false); },
                  keep());
        ASSERT_TRUE(out.finished) << name;
        EXPECT_EQ("cured\n", read_text(path)) << name;
        struct stat st;
        ASSERT_EQ(0, lstat(path.c_str(), &st));
        EXPECT_EQ(0755u, st.st_mode & 07777) << name;
        EXPECT_EQ(owner(), st.st_uid) << name;
        EXPECT_TRUE(has(out.events, "journal 7 " + pel_utils::display_path(path) + " - cured")) << joined(out.events);
        EXPECT_TRUE(has(out.events, "results 7 " + path)) << joined(out.events);
        EXPECT_TRUE(has(out.events, "scan 7 " + path)) << joined(out.events);
        if (GetParam().root_owned) {
            EXPECT_TRUE(path_is_one_argument(out.root_calls, path)) << name;
        }
    }
    expect_no_marker(folder());
    // Nothing is left behind in the folder or the temporary folder.
    EXPECT_TRUE(fs_list_names(folder()).size() == names.size());
    // Together with the count of the folder's names, this shows that no temporary copy of the
    // cured content stayed beside the files or in the scratch folder.
    EXPECT_TRUE(fs_list_names(f.home() + "/.kavex/tmp").empty());
    EXPECT_EQ(keep() ? names.size() : 0u, stored(f).size());
}

TEST_P(actions_table_t, copy_writes_a_gzip_copy_and_leaves_the_file) {
    for (const auto& name : names) {
        const std::string path = folder() + "/" + name;
        f.make_file(path, "virus " + name, owner(), 0644);
        // The copy ends with no event at all; the original stays as it was and the target holds
        // name plus ".gz".
        const auto out = f.run([&] { actions_fixture_t::copy_and_wait(detected(path), f.target()); }, keep());
        ASSERT_TRUE(out.finished) << name;
        EXPECT_TRUE(out.events.empty()) << joined(out.events);
        EXPECT_EQ("virus " + name, read_text(path));
        EXPECT_EQ("virus " + name, gunzip(f.target() + "/" + name + ".gz")) << name;
    }
    expect_no_marker(folder());
    expect_no_marker(f.target());
}

// All four combinations of root-owned folder and kept backups.
INSTANTIATE_TEST_SUITE_P(folders, actions_table_t,
                         ::testing::Values(folder_case_t{false, false}, folder_case_t{false, true},
                                           folder_case_t{true, false}, folder_case_t{true, true}));

} // namespace
