// Copies the person may have only one of, across two starts of the running
// program as an ordinary user. A backup of a Remove and the file a Move took
// out, each waiting on its action's record, with a link at its name for one
// start (the person moved the copy away for a while): that start says so
// once for each, and takes nothing through the links; with the copies back,
// the start after stores both and says so, and nothing is swept. And a kept
// backup whose store into a Quarantine on another file system (a link to a
// bigger disk) the program's end cut off once the copy was named there: the
// next start finishes that store, into one entry, told once.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app_child.h"
#include "base/folder_names.h"
#include "base/path_utils.h"
#include "base/staged_cue.h"
#include "base/temp_dir.h"
#include "journal/journal.h"
#include "kept_copies_home.h"
#include "quarantine/quarantine.h"
#include "quarantined.h"
#include "result_lists.h"
#include "threats/action_record.h"

namespace {

using namespace app_test;
using kavex_test::names_in;
using pel_test::read_file;

const std::string notes = "the person's notes\n";

int lines_equal_to(const std::string& text) {
    int n = 0;
    for (const auto& m : pel::journal()->get_messages())
        n += m.text == text;
    return n;
}

std::vector<std::string> journal_texts() {
    std::vector<std::string> texts;
    for (const auto& m : pel::journal()->get_messages())
        texts.push_back(m.text);
    return texts;
}

// The record of an action whose end was told, with its copy waiting at `at`:
// the backup of a Remove done, or the file a Move took out into its folder.
void record_told(const kept_home_t& h, const std::string& record, const std::string& original, const std::string& at,
                 bool backup) {
    pel_actions::action_record_t r;
    r.result = pel::file_result_t(original, pel::file_result_t::src_scanner,
                                  original + " infected with Test.Kavex.Virus\n", 1, kavex::ipc::action_status_nothing);
    r.mode = 0100644;
    r.uid = other_uid;
    r.gid = other_uid;
    r.request.path = original;
    r.request.owner = fileact::file_owner_t{other_uid, other_uid};
    // The copy keeps the judged file's size and time of change.
    r.request.judged = *pel::file_identity_t::of(at);
    r.aside = ".kavex-pel.abcdefABCDEF";
    pel_actions::told_t told;
    told.time = 1700000000;
    if (backup) {
        r.request.kind = fileact::act_kind_t::remove;
        r.backup = pel_utils::base_name(at);
        told.text = original + " - removed";
        told.status = kavex::ipc::action_status_removed;
    } else {
        r.request.kind = fileact::act_kind_t::move;
        r.request.to_folder = pel_utils::dir_name(at);
        r.request.to_name = pel_utils::base_name(at);
        told.type = pel::notify::errors;
        told.text = "cannot move file " + original + " - the Quarantine is full - the file is left at " + at;
    }
    r.told = told;
    std::filesystem::create_directories(h.tmp() + "/actions");
    std::ofstream(h.tmp() + "/actions/" + record) << pel_actions::action_record_text(r);
}

} // namespace

TEST(KeptCopiesHeld, ALinkAtAWaitingCopysNameForOneStartThenTheCopyBack) {
    kept_home_t h;
    std::ofstream(h.docs() + "/notes.txt") << notes;
    const std::string removed = h.docs() + "/removed.doc";
    const std::string moved = h.docs() + "/moved.doc";
    const std::string backup = h.tmp() + "/kavex-pel.Bk12Cd";
    const std::string moved_to = h.tmp() + "/kavex-pel-moved.Mv12Cd/moved.doc";
    ASSERT_EQ(0, ::mkdir(pel_utils::dir_name(moved_to).c_str(), 0700));
    std::ofstream(backup) << kept_home_t::kept_content;
    std::ofstream(moved_to) << kept_home_t::kept_content;
    record_told(h, "action.abcdefHELD01", removed, backup, true);
    record_told(h, "action.abcdefHELD02", moved, moved_to, false);
    // The person's copies away for a start, a link at each name.
    const std::vector<std::string> copies = {backup, moved_to};
    for (std::size_t i = 0; i < copies.size(); ++i) {
        ASSERT_EQ(0, ::rename(copies[i].c_str(), (h.docs() + "/away" + std::to_string(i)).c_str()));
        ASSERT_EQ(0, ::symlink((h.docs() + "/notes.txt").c_str(), copies[i].c_str()));
    }
    const std::vector<std::string> held = {
        "cannot keep a backup of " + removed + " - " + backup +
            " - is not a regular file - it is left as it is, and the copy is looked for there at the next start",
        "cannot move file " + moved + " - " + moved_to +
            " - is not a regular file - it is left as it is, and the file is looked for there at the next start"};

    EXPECT_TRUE(app_passes(
        h.home.path, {},
        [&] {
            ASSERT_TRUE(queue_drained());
            for (const std::string& line : held)
                EXPECT_EQ(1, lines_equal_to(line)) << line << "\n" << ::testing::PrintToString(journal_texts());
        },
        as_the_person(h)));
    EXPECT_EQ(notes, read_file(h.docs() + "/notes.txt"));
    EXPECT_EQ((std::vector<std::string>{"action.abcdefHELD01", "action.abcdefHELD02"}), names_in(h.tmp() + "/actions"));
    EXPECT_TRUE(quarantined(h.home.path).empty());

    for (std::size_t i = 0; i < copies.size(); ++i) {
        ASSERT_EQ(0, ::unlink(copies[i].c_str()));
        ASSERT_EQ(0, ::rename((h.docs() + "/away" + std::to_string(i)).c_str(), copies[i].c_str()));
    }
    const std::vector<std::string> stored = {removed + " - the copy left at " + backup + " is in the Quarantine now",
                                             moved + " - the file left at " + moved_to + " is in the Quarantine now"};
    EXPECT_TRUE(app_passes(
        h.home.path, {},
        [&] {
            ASSERT_TRUE(queue_drained());
            for (const std::string& line : stored)
                EXPECT_EQ(1, lines_equal_to(line)) << line << "\n" << ::testing::PrintToString(journal_texts());
        },
        as_the_person(h)));
    std::vector<std::string> in_store = quarantined(h.home.path);
    std::sort(in_store.begin(), in_store.end());
    EXPECT_EQ((std::vector<std::string>{moved, removed}), in_store);
    pel::quarantine_t store(h.store(), static_cast<uint32_t>(-1), static_cast<uint32_t>(-1), static_cast<uint32_t>(-1));
    for (const auto& entry : store.get_file_list())
        EXPECT_EQ(kept_home_t::kept_content, read_file(entry->current_path)) << entry->status.original_name;
    for (const std::string& name : names_in(h.tmp())) {
        EXPECT_NE("actions", name);
        EXPECT_NE(0u, name.rfind("kavex-pel", 0)) << h.tmp() << "/" << name;
    }
}

TEST(KeptCopiesHeld, AStoreCutOnceTheCopyIsNamedInTheQuarantineLeavesOneEntryAtTheNextStart) {
    kept_home_t h;
    temp_dir_t other_disk("/dev/shm");
    ::chmod(other_disk.path().c_str(), 0755);
    const std::string real = other_disk.path() + "/quarantine";
    ASSERT_EQ(0, ::mkdir(real.c_str(), 0700));
    ASSERT_EQ(0, ::chown(real.c_str(), other_uid, other_uid));
    std::filesystem::remove_all(h.store());
    ASSERT_EQ(0, ::symlink(real.c_str(), h.store().c_str()));
    struct stat a {
    }, b{};
    ASSERT_EQ(0, ::stat(real.c_str(), &a));
    ASSERT_EQ(0, ::stat(h.tmp().c_str(), &b));
    if (a.st_dev == b.st_dev)
        GTEST_SKIP() << "/dev/shm is on the home's file system";
    const std::string at = h.keep("Cut000", "report.doc", true, 1700000123);

    const int cut = run_app(
        h.home.path, {}, [] { ADD_FAILURE() << "the store was not cut off"; }, as_the_person(h, [] {
            setenv(pel::staged_cue_variable, ("copy_named " + std::to_string(SIGKILL)).c_str(), 1);
        }));
    ASSERT_TRUE(WIFSIGNALED(cut) && WTERMSIG(cut) == SIGKILL) << "wait status " << cut;

    const std::string stored = h.docs() + "/report.doc - the copy left at " + at + " is in the Quarantine now";
    EXPECT_TRUE(app_passes(
        h.home.path, {},
        [&] {
            ASSERT_TRUE(queue_drained());
            EXPECT_EQ(1, lines_equal_to(stored)) << ::testing::PrintToString(journal_texts());
        },
        as_the_person(h)));
    pel::quarantine_t store(h.store(), static_cast<uint32_t>(-1), static_cast<uint32_t>(-1), static_cast<uint32_t>(-1));
    const auto entries = store.get_file_list();
    ASSERT_EQ(1u, entries.size()) << ::testing::PrintToString(names_in(real));
    EXPECT_EQ(h.docs() + "/report.doc", entries[0]->status.original_name);
    EXPECT_EQ(kept_home_t::kept_content, read_file(entries[0]->current_path));
    EXPECT_FALSE(std::filesystem::exists(h.kept())) << ::testing::PrintToString(names_in(h.kept()));
}
