/*
 * Edge cases of the same file actions, each run through actions_fixture_t::run, with the events
 * mostly compared whole and in order. The tests cover a second remove of one path, the monitor
 * flag, a cancelled root question, a block device, which cure reports are handed on, the
 * one-action-per-file rule while root is asked, how copies are named and what they do about links,
 * and a write that runs out of space. In run, the second argument keeps backups in the store and
 * the third cancels the root question; the one-at-a-time test also passes a fourth argument and
 * releases the waiting question with answer_held_root.
 */
#include <dirent.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "actions_fixture.h"
#include "base/disk_utils.h"
#include "base/file_util.h"
#include "base/made_up_disks.h"
#include "quarantine/quarantine.h"
#include "threats/pel_actions.h"
#include "threats/root_file_act.h"

using kavex_test::actions_fixture_t;
using kavex_test::other_uid;

namespace {

// Lets the cure test vary the report text, which decides whether a cure is handed on.
pel::file_result_t result_with(const std::string& path, const std::string& report) {
    return pel::file_result_t(path, pel::file_result_t::src_scanner, report, 1, kavex::ipc::action_status_nothing);
}

pel::file_result_t detected(const std::string& path) {
    return result_with(path, path + " infected with EICAR-Test-File\n");
}

std::vector<pel::qu_file_t> stored(const actions_fixture_t& f) {
    pel::quarantine_t store(f.store(), static_cast<uint32_t>(-1), static_cast<uint32_t>(-1), static_cast<uint32_t>(-1));
    std::vector<pel::qu_file_t> out;
    for (const auto& q : store.get_file_list())
        out.push_back(*q);
    return out;
}

// The backup of the first file stays: it may be the only copy of it.
TEST(pel_actions, a_second_remove_of_a_path_keeps_both_backups) {
    actions_fixture_t f;
    const std::string path = f.writable() + "/y.bin";
    f.make_file(path, "first", other_uid, 0644);
    // The second argument keeps the backup in the store, so after two removes the store holds two
    // backups.
    ASSERT_TRUE(f.run([&] { pel_actions::remove(detected(path), false); }, true).finished);
    f.make_file(path, "second", other_uid, 0644);
    const auto out = f.run([&] { pel_actions::remove(detected(path), false); }, true);
    ASSERT_TRUE(out.finished);
    EXPECT_EQ((std::vector<std::string>{"journal 7 " + path + " - removed", "results 6 " + path, "scan 6 " + path}),
              out.events);
    const auto entries = stored(f);
    ASSERT_EQ(2u, entries.size());
    // Entries are compared by index, so the store must list them in the order of removal: the
    // "first" content first.
    const char* const contents[] = {"first", "second"};
    for (std::size_t i = 0; i < entries.size(); ++i) {
        EXPECT_EQ("temp", entries[i].status.state);
        EXPECT_EQ(path, entries[i].status.original_name);
        EXPECT_EQ(contents[i], read_text(entries[i].current_path));
    }
}

TEST(pel_actions, the_monitor_flag_keeps_the_record_off_the_scan_page) {
    actions_fixture_t f;
    const std::string path = f.writable() + "/m.bin";
    f.make_file(path, "virus", other_uid, 0644);
    // With the monitor flag set, the events stop after the results line: no scan event follows.
    const auto out = f.run([&] { pel_actions::move(detected(path), true); });
    ASSERT_TRUE(out.finished);
    EXPECT_EQ((std::vector<std::string>{"journal 7 " + path + " - moved to Quarantine", "results 5 " + path}),
              out.events);
}

// Cancelled, the root question leaves the file, the Quarantine and the
// temporary folder as they were; the person who said no hears nothing more.
TEST(pel_actions, a_cancelled_root_question_changes_nothing) {
    actions_fixture_t f;
    const std::string path = f.root_owned() + "/c.bin";
    f.make_file(path, "virus", 0, 0644);
    // All three actions meet a root-owned file and so ask root; with the question cancelled, none
    // of them emits an event.
    const auto out = f.run(
        [&] {
            pel_actions::remove(detected(path), false);
            pel_actions::move(detected(path), false);
            pel_actions::replace_file(detected(path), "cured", kavex_test::sent_as_now(path), false);
        },
        true, true);
    ASSERT_TRUE(out.finished);
    EXPECT_TRUE(out.events.empty()) << ::testing::PrintToString(out.events);
    EXPECT_EQ("virus", read_text(path));
    EXPECT_TRUE(stored(f).empty());
    // The temporary folder must be empty too, so no backup or copy of the cured content stayed
    // behind.
    DIR* tmp = opendir((f.home() + "/.kavex/tmp").c_str());
    ASSERT_NE(nullptr, tmp);
    std::vector<std::string> left;
    while (const dirent* e = readdir(tmp))
        if (std::string(e->d_name) != "." && std::string(e->d_name) != "..")
            left.push_back(e->d_name);
    closedir(tmp);
    EXPECT_TRUE(left.empty());
}

TEST(pel_actions, a_block_device_is_refused_by_every_action) {
    // A disk of the test's own, whatever the machine has attached.
    const made_up_disks_t disks("disk", "boot record");
    actions_fixture_t f;
    const std::string disk = disks.path("disk");
    // Confirms the made-up disk counts as a disk before any action is tried on it.
    ASSERT_TRUE(pel::disk_utils::is_disk(disk));
    // The root question is cancelled: nothing may ever reach a disk.
    const auto out = f.run(
        [&] {
            pel_actions::remove(detected(disk), false);
            pel_actions::move(detected(disk), false);
            pel_actions::replace_file(detected(disk), "x", kavex_test::sent_as_now(disk), false);
        },
        false, true);
    ASSERT_TRUE(out.finished);
    // Each action refuses in its own words, replace saying "rewrite", and with level 6, not the
    // level 7 of a success.
    EXPECT_EQ(
        (std::vector<std::string>{"journal 6 cannot remove the disk " + disk, "journal 6 cannot move the disk " + disk,
                                  "journal 6 cannot rewrite the disk " + disk}),
        out.events);
}

TEST(pel_actions, cure_hands_on_only_what_can_be_cured) {
    actions_fixture_t f;
    const std::string path = f.writable() + "/k.bin";
    const std::string locked = f.root_owned() + "/locked.bin";
    f.make_file(path, "virus", other_uid, 0644);
    f.make_file(locked, "virus", 0, 0600);
    const auto out = f.run([&] {
        // Traced in order: "probably infected" gives "cannot cure" and is not handed on, so it
        // needs no cure_answered; the empty report with true gives "cure 1"; EICAR and UPX each
        // give "cure 0"; the unreadable root file gives "cannot read ... access denied".
        pel_actions::cure(result_with(path, path + " probably infected with X\n"), false);
        // Each outcome back before the next cure, as the scanner hands it.
        pel_actions::cure(result_with(path, ""), true);
        pel_actions::cure_answered(path);
        pel_actions::cure(detected(path), false);
        pel_actions::cure_answered(path);
        pel_actions::cure(result_with(path, path + " packed by UPX\n"), false);
        pel_actions::cure_answered(path);
        pel_actions::cure(detected(locked), false);
    });
    ASSERT_TRUE(out.finished);
    EXPECT_EQ((std::vector<std::string>{"journal 6 cannot cure " + path, "cure 1 " + path, "cure 0 " + path,
                                        "cure 0 " + path, "journal 6 cannot read " + locked + " - access denied"}),
              out.events);
}

// While a root command waits for the person's password the action is under
// way: every other action on the same file (a second click, a scan's or the
// monitor's automatic action, a cure's outcome) is refused and says so, and
// nothing more is asked of root. Once it has ended, cancelled or not, the
// file is free again.
TEST(pel_actions, one_action_at_a_time_on_a_file_while_root_is_asked) {
    // first starts the action that holds the file; action is the word expected in the "root asked"
    // event; ended lists the events once root answers; file_stays says whether the file survives.
    const struct row_t {
        const char* name;
        std::function<void(const pel::file_result_t&)> first;
        const char* action;
        bool cancel;
        std::vector<std::string> ended; // "<path>" stands for the path
        bool file_stays;
    } rows[] = {
        {"remove",
         [](const pel::file_result_t& r) { pel_actions::remove(r, false); },
         "remove",
         false,
         {"journal 7 <path> - removed", "results 6 <path>", "scan 6 <path>"},
         false},
        {"move",
         [](const pel::file_result_t& r) { pel_actions::move(r, false); },
         "move",
         false,
         {"journal 7 <path> - moved to Quarantine", "results 5 <path>", "scan 5 <path>"},
         false},
        {"replace",
         [](const pel::file_result_t& r) {
             pel_actions::replace_file(r, "cured", kavex_test::sent_as_now(r.path), false);
         },
         "replace",
         false,
         {"journal 7 <path> - cured", "results 7 <path>", "scan 7 <path>"},
         true},
        {"remove cancelled",
         [](const pel::file_result_t& r) { pel_actions::remove(r, false); },
         "remove",
         true,
         {},
         true},
    };
    for (const row_t& row : rows) {
        SCOPED_TRACE(row.name);
        actions_fixture_t f;
        const std::string path = f.root_owned() + "/held.bin";
        f.make_file(path, "virus", 0, 0644);
        const auto out = f.run(
            [&] {
                // The four actions that follow all meet the held file and each adds one refusal,
                // in the same order as the expected list below.
                row.first(detected(path));
                pel_actions::remove(detected(path), false);
                pel_actions::move(detected(path), true);
                pel_actions::replace_file(detected(path), "cured", kavex_test::sent_as_now(path), false);
                pel_actions::cure(detected(path), false);
                // Releases the held question, answering it or cancelling it as the row's cancel
                // flag says; the action's own ending events follow.
                actions_fixture_t::answer_held_root();
                // Free again: the cure is handed on.
                pel_actions::cure(detected(path), false);
            },
            false, row.cancel, true);
        ASSERT_TRUE(out.finished);
        const std::string busy = " " + path + " - another action on it is under way";
        std::vector<std::string> expected = {
            "root asked " + pel_actions::file_act_program() + " " + row.action,
            "journal 6 cannot remove" + busy,
            "journal 6 cannot move file" + busy,
            "journal 6 cannot rewrite" + busy,
            "journal 6 cannot cure" + busy,
        };
        for (const std::string& e : row.ended)
            expected.push_back(e.substr(0, e.find("<path>")) + path + e.substr(e.find("<path>") + 6));
        expected.push_back("cure 0 " + path);
        EXPECT_EQ(expected, out.events);
        // Only the held action reaches root; the refused ones make no call, and a cancelled one
        // makes none.
        EXPECT_EQ(row.cancel ? 0u : 1u, out.root_calls.size());
        // A completed remove or move takes the file away; replace and the cancelled remove leave
        // it.
        EXPECT_EQ(row.file_stays, exists_lstat(path));
    }
}

TEST(pel_actions, copies_get_free_names_and_never_write_through_a_link) {
    actions_fixture_t f;
    const std::string path = f.writable() + "/x";
    f.make_file(path, "virus", other_uid, 0644);
    ASSERT_TRUE(f.run([&] {
                     actions_fixture_t::copy_and_wait(detected(path), f.target());
                     actions_fixture_t::copy_and_wait(detected(path), f.target());
                 }).finished);
    // The second copy of the same name gets the "(1)" suffix, not an overwrite of "x.gz".
    EXPECT_TRUE(exists_lstat(f.target() + "/x.gz"));
    EXPECT_TRUE(exists_lstat(f.target() + "/x.gz(1)"));

    // A dangling link looks free to the naming but is never written through.
    const std::string victim = f.writable() + "/victim";
    const std::string y = f.writable() + "/y";
    f.make_file(y, "virus", other_uid, 0644);
    // A dangling link at "y.gz": the copy fails with a journal line, and the link's target is
    // never created.
    ASSERT_EQ(0, symlink(victim.c_str(), (f.target() + "/y.gz").c_str()));
    const auto out = f.run([&] { actions_fixture_t::copy_and_wait(detected(y), f.target()); });
    ASSERT_TRUE(out.finished);
    EXPECT_FALSE(exists_lstat(victim));
    ASSERT_EQ(1u, out.events.size());
    // A find result of 0 means the event starts with this prefix.
    EXPECT_EQ(0u, out.events[0].find("journal 6 Copying error: ")) << out.events[0];

    // A file gzip cannot read: its complaint, and no partial copy.
    const std::string unreadable = f.root_owned() + "/secret";
    f.make_file(unreadable, "virus", 0, 0600);
    const auto denied = f.run([&] { actions_fixture_t::copy_and_wait(detected(unreadable), f.target()); });
    ASSERT_EQ(1u, denied.events.size());
    // gzip's own complaint is carried in the error, and no partial ".gz" stays.
    EXPECT_NE(std::string::npos, denied.events[0].find("Copying error: gzip: ")) << denied.events[0];
    EXPECT_FALSE(exists_lstat(f.target() + "/secret.gz"));
}

TEST(pel_actions, a_full_disk_leaves_the_original_untouched) {
    // Runs once for the person's path and once for root's, with a fresh fixture each time.
    for (const bool root : {false, true}) {
        actions_fixture_t f;
        const std::string path = (root ? f.root_owned() : f.writable()) + "/full.bin";
        const std::string original = "original content";
        f.make_file(path, original, root ? 0 : other_uid, 0644);
        const auto out = f.run([&] {
            // Writes beyond 16 kB fail as they would on a full disk: the
            // action's record is written, the cured content is not.
            signal(SIGXFSZ, SIG_IGN);
            // Ignoring SIGXFSZ makes a write over 16384 bytes fail with "File too large" instead
            // of killing the process; the 100000-byte cured content goes past the limit.
            const struct rlimit small = {16384, 16384};
            setrlimit(RLIMIT_FSIZE, &small);
            pel_actions::replace_file(detected(path), std::string(100000, 'c'), kavex_test::sent_as_now(path), false);
        });
        ASSERT_TRUE(out.finished);
        EXPECT_EQ(original, read_text(path)) << root;
        ASSERT_EQ(1u, out.events.size()) << root;
        // Said of the file, with the copy (the person's) or the new file
        // (root's) that could not be written.
        EXPECT_EQ(0u, out.events[0].find("journal 6 cannot cure " + path + " - cannot write ")) << out.events[0];
        EXPECT_NE(std::string::npos, out.events[0].find("File too large")) << out.events[0];
        // The write fails before root would be asked, so even for the root file root is never
        // called.
        EXPECT_TRUE(out.root_calls.empty());
        // Exactly one entry left in the folder, the file itself, means no temporary copy stayed
        // beside it.
        EXPECT_EQ(1u, [&] {
            unsigned n = 0;
            if (DIR* d = opendir((root ? f.root_owned() : f.writable()).c_str())) {
                while (const dirent* e = readdir(d))
                    n += std::string(e->d_name) != "." && std::string(e->d_name) != "..";
                closedir(d);
            }
            return n;
        }()) << "a temporary copy was left behind";
    }
}

} // namespace
