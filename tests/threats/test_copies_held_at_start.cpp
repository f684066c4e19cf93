// A copy that waits for a later start, on its action's record (the backup of
// a Remove at its scratch name, the file a Move took out in the folder of
// the move) or on a record of its own in "kept", whose name holds something
// else at a start, as when the person moved the copy away for a while: a
// link, a folder, a FIFO, another file of the person's, another user's
// file. That start says so once, does nothing through the name, keeps the
// record, and its sweep of scratch files leaves the name; at the start
// after, the copy back, the copy goes into the Quarantine and that is said.
// Each start as the program makes it: the actions left under way settled,
// the kept copies stored, then the scratch files no record names swept.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "actions_fixture.h"
#include "base/file_util.h"
#include "base/folder_names.h"
#include "base/path_utils.h"
#include "quarantine/quarantine.h"
#include "threats/action_record.h"
#include "threats/file_act_paths.h"
#include "threats/kept_copies.h"
#include "threats/kept_copy_record.h"
#include "threats/left_scratch_files.h"
#include "threats/settle_left_actions.h"

using kavex_test::actions_fixture_t;
using kavex_test::names_in;
using kavex_test::other_uid;

namespace {

const std::string copy_content = "the person's only copy\n";
const std::string notes = "the person's notes\n";
const struct timespec copy_time = {1600000000, 500000000};

// Where the copy waits, and on which record.
enum class place_t {
    backup_on_its_actions_record,
    // The action's end was not told yet: the start ends it first.
    backup_on_an_untold_actions_record,
    moved_on_its_actions_record,
    // What holds something else is the folder of the move itself.
    folder_of_the_move_on_its_actions_record,
    backup_on_its_kept_record,
    moved_on_its_kept_record,
};

bool is_backup(place_t p) {
    return p == place_t::backup_on_its_actions_record || p == place_t::backup_on_an_untold_actions_record ||
           p == place_t::backup_on_its_kept_record;
}
bool on_kept_record(place_t p) {
    return p == place_t::backup_on_its_kept_record || p == place_t::moved_on_its_kept_record;
}

struct blocker_t {
    const char* name;
    // Puts it at `at`; `notes` is a file of the person's elsewhere.
    std::function<void(const std::string& at, const std::string& notes)> put;
    const char* why;
};

const std::vector<blocker_t> blockers = {
    {"a_link", [](const std::string& at, const std::string& n) { ASSERT_EQ(0, ::symlink(n.c_str(), at.c_str())); },
     "is not a regular file"},
    {"a_folder", [](const std::string& at, const std::string&) { actions_fixture_t::make_dir(at, other_uid, 0700); },
     "is not a regular file"},
    {"a_fifo",
     [](const std::string& at, const std::string&) {
         ASSERT_EQ(0, ::mkfifo(at.c_str(), 0600));
         ASSERT_EQ(0, ::chown(at.c_str(), other_uid, other_uid));
     },
     "is not a regular file"},
    {"another_file",
     [](const std::string& at, const std::string&) {
         actions_fixture_t::make_file(at, "another file of the person's\n", other_uid, 0600);
     },
     "is another file than the copy"},
    {"another_users_file",
     [](const std::string& at, const std::string&) { actions_fixture_t::make_file(at, "root's\n", 0, 0644); },
     "is another user's file"},
};

struct row_t {
    std::string name;
    place_t place;
    blocker_t blocker;
};

void PrintTo(const row_t& r, std::ostream* os) { *os << r.name; }

std::vector<row_t> rows() {
    const std::vector<std::pair<const char*, place_t>> places = {
        {"backup_on_its_actions_record", place_t::backup_on_its_actions_record},
        {"moved_on_its_actions_record", place_t::moved_on_its_actions_record},
        {"backup_on_its_kept_record", place_t::backup_on_its_kept_record},
        {"moved_on_its_kept_record", place_t::moved_on_its_kept_record},
    };
    std::vector<row_t> out;
    for (const auto& p : places)
        for (const blocker_t& b : blockers)
            out.push_back(row_t{std::string(p.first) + "_with_" + b.name, p.second, b});
    out.push_back(row_t{"backup_on_an_untold_actions_record_with_a_link", place_t::backup_on_an_untold_actions_record,
                        blockers[0]});
    out.push_back(row_t{"folder_of_the_move_on_its_actions_record_with_a_link",
                        place_t::folder_of_the_move_on_its_actions_record, blockers[0]});
    return out;
}

// The home of the two starts, as the program names its paths.
struct home_t {
    std::string tmp() const { return std::filesystem::canonical(f.home() + "/.kavex/tmp").string(); }
    std::string original() const { return f.writable() + "/report.doc"; }
    std::string notes() const { return f.writable() + "/notes.txt"; }
    std::string away() const { return f.writable() + "/away"; }
    std::string moved_folder() const { return tmp() + "/kavex-pel-moved.Mv12Cd"; }
    std::string actions_record() const { return tmp() + "/actions/action.abcdefHELD00"; }
    std::string kept_record() const { return tmp() + "/kept/kept.Hd12Cd.info"; }

    // Where the copy waits.
    std::string copy_at(place_t p) const {
        switch (p) {
        case place_t::backup_on_its_actions_record:
        case place_t::backup_on_an_untold_actions_record:
            return tmp() + "/kavex-pel.Bk12Cd";
        case place_t::backup_on_its_kept_record:
            return tmp() + "/kept/kept.Hd12Cd/report.doc";
        default:
            return moved_folder() + "/report.doc";
        }
    }
    // What the person moves away, and what holds something else meanwhile.
    std::string held_at(place_t p) const {
        return p == place_t::folder_of_the_move_on_its_actions_record ? moved_folder() : copy_at(p);
    }

    actions_fixture_t f;
};

void lay_out(const home_t& h, place_t p) {
    actions_fixture_t::make_file(h.notes(), notes, other_uid, 0644);
    const std::string at = h.copy_at(p);
    if (on_kept_record(p))
        actions_fixture_t::make_dir(h.tmp() + "/kept", other_uid, 0700);
    actions_fixture_t::make_dir(pel_utils::dir_name(at), other_uid, 0700);
    actions_fixture_t::make_file(at, copy_content, other_uid, 0600);
    const struct timespec times[2] = {copy_time, copy_time};
    ASSERT_EQ(0, ::utimensat(AT_FDCWD, at.c_str(), times, AT_SYMLINK_NOFOLLOW));
    if (on_kept_record(p)) {
        pel_actions::kept_copy_t copy;
        copy.time = 1700000000;
        copy.original_name = h.original();
        copy.quarantine_name = at;
        copy.state = is_backup(p) ? "temp" : "";
        copy.mode = 0100644;
        copy.report = h.original() + " infected with Test.Kavex.Virus\n";
        pel_actions::kept_look_t look;
        look.size = copy_content.size();
        look.mtime_seconds = copy_time.tv_sec;
        look.mtime_nanoseconds = copy_time.tv_nsec;
        actions_fixture_t::make_file(h.kept_record(), pel_actions::kept_copy_text(copy, look), other_uid, 0600);
        return;
    }
    pel_actions::action_record_t r;
    r.result =
        pel::file_result_t(h.original(), pel::file_result_t::src_scanner,
                           h.original() + " infected with Test.Kavex.Virus\n", 1, kavex::ipc::action_status_nothing);
    r.mode = 0100644;
    r.uid = other_uid;
    r.gid = other_uid;
    r.request.path = h.original();
    r.request.owner = fileact::file_owner_t{other_uid, other_uid};
    // The original is gone; a copy of it keeps its size and time of change.
    r.request.judged.size = copy_content.size();
    r.request.judged.mtime_seconds = copy_time.tv_sec;
    r.request.judged.mtime_nanoseconds = copy_time.tv_nsec;
    r.aside = ".kavex-pel.abcdefABCDEF";
    pel_actions::told_t told;
    told.time = 1700000000;
    if (is_backup(p)) {
        r.request.kind = fileact::act_kind_t::remove;
        r.backup = "kavex-pel.Bk12Cd";
        told.text = h.original() + " - removed";
        told.status = kavex::ipc::action_status_removed;
    } else {
        r.request.kind = fileact::act_kind_t::move;
        r.request.to_folder = h.moved_folder();
        r.request.to_name = "report.doc";
        told.type = pel::notify::errors;
        told.text = "cannot move file " + h.original() + " - the Quarantine is full - the file is left at " + at;
    }
    if (p == place_t::backup_on_an_untold_actions_record)
        // The file was found at its private name, about to be unlinked.
        r.set = true;
    else
        r.told = told;
    actions_fixture_t::make_dir(h.tmp() + "/actions", other_uid, 0700);
    actions_fixture_t::make_file(h.actions_record(), pel_actions::action_record_text(r), other_uid, 0600);
}

// A start, as the program's settles what earlier runs left.
void start() {
    const pel_actions::left_actions_t left = pel_actions::settle_left_actions();
    pel_actions::store_kept_copies();
    if (!left.unreadable)
        pel_actions::remove_left_scratch_files(pel_actions::reachable_tmp_dir(), left.waiting);
}

std::vector<std::string> lines_of(const actions_fixture_t::outcome_t& out, pel::notify::notify_type type) {
    const std::string head = "journal " + std::to_string(type) + " ";
    std::vector<std::string> lines;
    for (const std::string& e : out.events)
        if (e.rfind(head, 0) == 0)
            lines.push_back(e.substr(head.size()));
    return lines;
}

class CopiesHeldAtStart : public ::testing::TestWithParam<row_t> {};

} // namespace

TEST_P(CopiesHeldAtStart, AreToldKeptOnRecordAndStoredOnceBack) {
    const row_t& row = GetParam();
    const place_t p = row.place;
    home_t h;
    lay_out(h, p);
    if (HasFatalFailure())
        return;
    const std::string copy = h.copy_at(p);
    const std::string held = h.held_at(p);
    const std::string record = on_kept_record(p) ? h.kept_record() : h.actions_record();
    ASSERT_EQ(0, ::rename(held.c_str(), h.away().c_str()));
    row.blocker.put(held, h.notes());
    if (HasFatalFailure())
        return;
    struct stat before {};
    ASSERT_EQ(0, ::lstat(held.c_str(), &before));

    const auto first = h.f.run(start);
    ASSERT_TRUE(first.finished);
    const std::string why = p == place_t::folder_of_the_move_on_its_actions_record
                                ? "is a link or no folder of the program's own"
                                : row.blocker.why;
    std::string said;
    if (on_kept_record(p))
        said = "a kept copy cannot be stored: its record names no copy the program kept - " + record + " - " + held +
               " - " + why;
    else if (is_backup(p))
        said = "cannot keep a backup of " + h.original() + " - " + held + " - " + why +
               " - it is left as it is, and the copy is looked for there at the next start";
    else
        said = "cannot move file " + h.original() + " - " + held + " - " + why +
               " - it is left as it is, and the file is looked for there at the next start";
    EXPECT_EQ(std::vector<std::string>{said}, lines_of(first, pel::notify::errors))
        << ::testing::PrintToString(first.events);
    // Nothing was done through the name, nor to what it holds.
    struct stat after {};
    ASSERT_EQ(0, ::lstat(held.c_str(), &after));
    EXPECT_EQ(before.st_ino, after.st_ino);
    EXPECT_EQ(before.st_mode, after.st_mode);
    EXPECT_EQ(notes, read_text(h.notes()));
    EXPECT_TRUE(exists_lstat(record));
    EXPECT_TRUE(names_in(h.f.store()).empty()) << ::testing::PrintToString(names_in(h.f.store()));

    // The copy back.
    if (S_ISDIR(after.st_mode))
        ASSERT_EQ(0, ::rmdir(held.c_str()));
    else
        ASSERT_EQ(0, ::unlink(held.c_str()));
    ASSERT_EQ(0, ::rename(h.away().c_str(), held.c_str()));
    const auto second = h.f.run(start);
    ASSERT_TRUE(second.finished);
    const std::string stored = h.original() + (is_backup(p) ? " - the copy left at " : " - the file left at ") + copy +
                               " is in the Quarantine now";
    const std::vector<std::string> told = lines_of(second, pel::notify::info);
    EXPECT_EQ(1, std::count(told.begin(), told.end(), stored)) << ::testing::PrintToString(second.events);
    EXPECT_TRUE(lines_of(second, pel::notify::errors).empty()) << ::testing::PrintToString(second.events);
    const uint32_t unchanged = static_cast<uint32_t>(-1);
    const auto entries = pel::quarantine_t(h.f.store(), unchanged, unchanged, unchanged).get_file_list();
    ASSERT_EQ(1u, entries.size()) << ::testing::PrintToString(names_in(h.f.store()));
    EXPECT_EQ(h.original(), entries[0]->status.original_name);
    EXPECT_EQ(copy_content, read_text(entries[0]->current_path));
    EXPECT_FALSE(exists_lstat(copy));
    EXPECT_FALSE(exists_lstat(record));
}

INSTANTIATE_TEST_SUITE_P(Table, CopiesHeldAtStart, ::testing::ValuesIn(rows()),
                         [](const ::testing::TestParamInfo<row_t>& info) { return info.param.name; });
