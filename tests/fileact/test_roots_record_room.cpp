// Root's records never keep the person from a new action for good. A record
// holds room only while another user's file root took is known to be where
// root left it, as root left it: found by its file handle, or, where the
// file system gives none, at the place root left it. The person's own files
// are theirs wherever root left them. A record is spent only by what makes
// its restore impossible, and root takes a file for the one it placed only
// as it left it, compared whole. Each row is played as the program run as
// root plays it, as the person (a uid of the row's own, with a records
// folder of its own) with the second user (65533) owning the files of
// others, the person acting between the runs.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "fileact/act_report.h"
#include "fileact/finish_request.h"
#include "fileact/roots_records.h"
#include "as_person.h"
#include "fileact_fixture.h"
#include "mounted_fs.h"
#include "person_at_step.h"
#include "roots_records_folder.h"
#include "roots_scene.h"

namespace {

using namespace fileact_test;
using fileact::act_kind_t;

typedef std::vector<std::string> env_t;

const std::string no_handles = "KAVEX_TEST_NO_HANDLES=1";
const std::string no_birth = "KAVEX_TEST_NO_BIRTH=1";

bool done(const std::string& said) { return said.rfind("done ", 0) == 0; }

env_t with(env_t env, const std::string& setting) {
    env.push_back(setting);
    return env;
}

bool hides_births(const env_t& env) { return std::find(env.begin(), env.end(), no_birth) != env.end(); }

// The request as the program makes it: where `env` hides birth times, the
// identity's birth is the file's time of the last change of status, as
// there (file_identity.h).
fileact::act_request_t as_seen(fileact::act_request_t r, const env_t& env) {
    if (hides_births(env)) {
        const struct stat st = status_of(r.path);
        r.judged.born_seconds = st.st_ctim.tv_sec;
        r.judged.born_nanoseconds = st.st_ctim.tv_nsec;
    }
    return r;
}

// The second user's file moved by root, then stored in the Quarantine as the
// asking program stores it.
void move_and_store(roots_scene_t& s, const env_t& env) {
    const fileact::act_request_t take = as_seen(s.take_request(act_kind_t::move, "tool"), env);
    ASSERT_TRUE(done(s.run(take, env))) << read_text(s.report());
    ASSERT_EQ(0, ::rename((take.to_folder + "/" + take.to_name).c_str(), s.stored().c_str()));
}

// Its restore, cut (SIGKILL) at `step`.
void cut_restore(roots_scene_t& s, const env_t& env, const char* step, fileact::act_request_t& restore) {
    ASSERT_NO_FATAL_FAILURE(move_and_store(s, env));
    restore = as_seen(s.restore_request(second_user, 0644), env);
    s.run(restore, with(env, std::string("KAVEX_TEST_KILL_AT=") + step));
    ASSERT_EQ(128 + SIGKILL, s.status) << read_text(s.report());
}

// The bound filled with the one record of the path: as many records as
// root keeps, alike, the one root wrote among them.
void fill_with_copies_of(const records_folder_t& records, const std::string& path) {
    const std::string text = fileact::roots_record_text(records.only(path).second);
    for (std::size_t i = 1; i < fileact::roots_records_t::most; ++i)
        records.write(records_folder_t::filler_name(i), text);
}

// What the person's side does with what root left of another user's file.
enum class others_t { stored_then_removed, left_where_root_left_it };

// A Move or a Delete with a backup of another user's file, with `env`; then
// as many records of it as root keeps, whose copy the person removed once
// stored: a new Move is done. A copy left where root left it holds room
// until the person removes it.
void others_copies(uid_t asker, act_kind_t kind, others_t what, const env_t& env, const std::string& persons_top = "") {
    const records_folder_t records(asker);
    roots_scene_t s(second_user, 0644, 0, 01777, asker, persons_top);
    s.add_file("other", 0644);
    const fileact::act_request_t take = s.take_request(kind, "tool");
    const std::string left = take.to_folder + "/" + take.to_name;
    if (what == others_t::stored_then_removed) {
        ASSERT_TRUE(done(s.take(kind, "tool", env))) << read_text(s.report());
        ASSERT_TRUE(as_user(asker, asker, [&s] { return ::unlink(s.stored().c_str()) == 0; }));
    } else {
        ASSERT_TRUE(done(s.run(take, env))) << read_text(s.report());
    }
    fill_with_copies_of(records, s.place());
    if (what == others_t::left_where_root_left_it) {
        const fileact::file_identity_t other = identity(s.place("other"));
        EXPECT_EQ("refused full 0", s.take(act_kind_t::move, "other", env));
        EXPECT_TRUE(identity(s.place("other")) == other);
        ASSERT_TRUE(as_user(asker, asker, [&left] { return ::unlink(left.c_str()) == 0; }));
    }
    EXPECT_TRUE(done(s.take(act_kind_t::move, "other", env))) << read_text(s.report());
    EXPECT_EQ(owned(second_user, "0600"), owner_mode(s.stored("other")));
    const std::size_t most = fileact::roots_records_t::most;
    EXPECT_LE(names_in(records.path()).size(), most);
}

// The same with the person's folders on a ramfs, which gives no handles.
void others_copies_on_ramfs(uid_t asker) {
    temp_dir_t home;
    const mounted_t ramfs(home.path(), "ramfs");
    if (!ramfs.mounted())
        GTEST_SKIP() << "cannot mount a ramfs for the person's folders (" << std::strerror(ramfs.error())
                     << "): the row needs a file system without file handles";
    others_copies(asker, act_kind_t::move, others_t::stored_then_removed, {}, home.path());
}

// Root's copy renamed away by the person the moment it has its name: root
// still finds it by its handle, taken before the name, and keeps its
// record while it is there.
void copy_renamed_away_at_once(uid_t asker) {
    const records_folder_t records(asker);
    roots_scene_t s(second_user, 0644, 0, 01777, asker);
    s.add_file("other", 0644);
    const fileact::act_request_t take = s.take_request(act_kind_t::move, "tool");
    const std::string left = take.to_folder + "/" + take.to_name;
    const std::string away = s.tmp() + "/away";
    person_at_step_t person_acts(
        "set aside", [&] { return ::rename(left.c_str(), away.c_str()) == 0; }, asker);
    ASSERT_TRUE(done(s.run(take, {person_acts.env()}, person_acts.kept()))) << read_text(s.report());
    ASSERT_TRUE(person_acts.acted());
    fill_with_copies_of(records, s.place());
    EXPECT_EQ("refused full 0", s.take(act_kind_t::move, "other"));
    ASSERT_TRUE(as_user(asker, asker, [&away] { return ::unlink(away.c_str()) == 0; }));
    EXPECT_TRUE(done(s.take(act_kind_t::move, "other"))) << read_text(s.report());
}

// A Move of another user's file cut once its copy had its name, then
// finished by root's program (as the program's next start has it), or
// (`finished` false) left for the next action; the person removes the copy.
void cut_move(uid_t asker, bool finished, const env_t& env) {
    const records_folder_t records(asker);
    roots_scene_t s(second_user, 0644, 0, 01777, asker);
    s.add_file("other", 0644);
    const fileact::act_request_t take = s.take_request(act_kind_t::move, "tool");
    s.run(take, with(env, "KAVEX_TEST_KILL_AT=set aside"));
    ASSERT_EQ(128 + SIGKILL, s.status) << read_text(s.report());
    if (finished) {
        const fileact::act_report_t cut = s.read_report();
        ASSERT_TRUE(cut.names.made);
        const fileact::finish_request_t finish = s.finish_request(take.judged, cut.names.asides);
        s.new_report();
        const std::vector<std::string> args = fileact::finish_args(finish);
        ASSERT_EQ(0, env.empty() ? run_program(args) : run_stepping(args, env)) << read_text(s.report());
        EXPECT_EQ(std::vector<std::string>{"other"}, names_in(s.folder()));
    }
    const std::string left = take.to_folder + "/" + take.to_name;
    ASSERT_TRUE(as_user(asker, asker, [&left] { return ::unlink(left.c_str()) == 0; }));
    fill_with_copies_of(records, s.place());
    EXPECT_TRUE(done(s.take(act_kind_t::move, "other", env))) << read_text(s.report());
}

// What the person does with their own file root took, once stored.
enum class own_t { restored_elsewhere, removed, left_in_the_quarantine };

// The person's own file, moved by root out of a folder of root's, or
// removed there with a backup; as many records of it as root keeps: a new
// Move is done.
void persons_own_files(uid_t asker, own_t what, act_kind_t kind = act_kind_t::move) {
    const records_folder_t records(asker);
    roots_scene_t s(asker, 0644, 0, 0755, asker);
    s.add_file("other", 0644);
    ASSERT_TRUE(done(s.take(kind))) << read_text(s.report());
    const std::string documents = s.top() + "/documents";
    make_dir(documents, asker, 0755);
    ASSERT_TRUE(as_user(asker, asker, [&] {
        switch (what) {
        case own_t::restored_elsewhere:
            return ::rename(s.stored().c_str(), (documents + "/tool").c_str()) == 0;
        case own_t::removed:
            return ::unlink(s.stored().c_str()) == 0;
        case own_t::left_in_the_quarantine:
            break;
        }
        return true;
    }));
    fill_with_copies_of(records, s.place());
    EXPECT_TRUE(done(s.take(act_kind_t::move, "other"))) << read_text(s.report());
    EXPECT_EQ(owned(asker, "0600"), owner_mode(s.stored("other")));
}

// The person's own file with a second name, which root copies; the
// person's side moves the stored copy's time of change, its content the
// same; another action of root's, then the restore is done.
void persons_own_copy_with_a_new_time(uid_t asker) {
    const records_folder_t records(asker);
    roots_scene_t s(asker, 0644, 0, 0755, asker);
    s.add_file("other", 0644);
    ASSERT_EQ(0, ::link(s.place().c_str(), s.place("second name").c_str()));
    ASSERT_TRUE(done(s.take(act_kind_t::move))) << read_text(s.report());
    ASSERT_TRUE(records.only(s.place()).second.made) << "root did not copy it";
    ASSERT_TRUE(as_user(asker, asker, [&s] {
        set_mtime(s.stored(), 1100000000, 0);
        return true;
    }));
    ASSERT_TRUE(done(s.take(act_kind_t::move, "other"))) << read_text(s.report());
    EXPECT_TRUE(done(s.run(s.restore_request(asker, 0644)))) << read_text(s.report());
    EXPECT_EQ(taken_content, read_text(s.place()));
    EXPECT_EQ(owned(asker, "0644"), owner_mode(s.place()));
}

// A restore of another user's file cut once its whole new file was
// recorded, before it had a name (a power cut: the new file is gone); a
// file of the person's at the place, at the inode number the new file had
// (the record rewritten to name it, as the file system may give it that
// number), with its size and time of change. It is not root's: the next
// restore does not take it for its own, nothing of the other user's goes;
// once the person's file is gone, the restore is done.
void new_file_at_the_freed_inode(uid_t asker, const env_t& env) {
    const records_folder_t records(asker);
    roots_scene_t s(second_user, 0644, 0, 01777, asker);
    fileact::act_request_t restore;
    ASSERT_NO_FATAL_FAILURE(cut_restore(s, env, "restore recorded", restore));
    ASSERT_FALSE(exists_lstat(s.place()));
    auto recorded = records.only(s.place());
    ASSERT_TRUE(recorded.second.placing);
    const fileact::file_identity_t placing = *recorded.second.placing;
    if (!hides_births(env) && !identity(s.stored()).birth_kept)
        GTEST_SKIP() << "the file system of the test's folders keeps no birth times";
    const std::string persons(taken_content.size(), 'p');
    ASSERT_TRUE(as_user(asker, asker, [&] {
        write_text(s.place(), persons);
        set_mtime(s.place(), placing.mtime_seconds, placing.mtime_nanoseconds);
        return true;
    }));
    const fileact::file_identity_t at = identity(s.place());
    recorded.second.placing->device = at.device;
    recorded.second.placing->inode = at.inode;
    records.write(recorded.first, fileact::roots_record_text(recorded.second));
    EXPECT_FALSE(done(s.run(restore, env))) << read_text(s.report());
    EXPECT_EQ(persons, read_text(s.place()));
    EXPECT_EQ(taken_content, read_text(s.stored())) << "the other user's stored copy went";
    EXPECT_EQ(1u, records.of_path(s.place()).size());
    ASSERT_TRUE(as_user(asker, asker, [&s] { return ::unlink(s.place().c_str()) == 0; }));
    EXPECT_TRUE(done(s.run(restore, env))) << read_text(s.report());
    EXPECT_EQ(taken_content, read_text(s.place()));
    EXPECT_EQ(owned(second_user, "0644"), owner_mode(s.place()));
    EXPECT_FALSE(exists_lstat(s.stored()));
}

// The same cut once the new file had its name: it is root's, and the next
// restore finishes with it.
void named_file_at_the_next_restore(uid_t asker, const env_t& env) {
    const records_folder_t records(asker);
    roots_scene_t s(second_user, 0644, 0, 01777, asker);
    fileact::act_request_t restore;
    ASSERT_NO_FATAL_FAILURE(cut_restore(s, env, "restore named", restore));
    const fileact::file_identity_t named = identity(s.place());
    EXPECT_TRUE(done(s.run(restore, env))) << read_text(s.report());
    EXPECT_TRUE(identity(s.place()).same_file(named)) << "a second copy";
    EXPECT_FALSE(exists_lstat(s.stored()));
    EXPECT_EQ(0u, records.of_path(s.place()).size());
}

// A Move and a Delete with a backup where no file has a handle: each goes
// back.
void taken_without_handles_goes_back(uid_t asker) {
    const records_folder_t records(asker);
    roots_scene_t s(second_user, 0644, 0, 01777, asker);
    s.add_file("other", 0644);
    ASSERT_TRUE(done(s.take(act_kind_t::move, "tool", {no_handles}))) << read_text(s.report());
    ASSERT_TRUE(done(s.take(act_kind_t::remove, "other", {no_handles}))) << read_text(s.report());
    for (const std::string name : {"tool", "other"}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(done(s.run(s.restore_request(second_user, 0644, name), {no_handles}))) << read_text(s.report());
        EXPECT_EQ(taken_content, read_text(s.place(name)));
        EXPECT_EQ(owned(second_user, "0644"), owner_mode(s.place(name)));
    }
}

struct row_t {
    const char* name;
    std::function<void(uid_t asker)> body;
};

std::ostream& operator<<(std::ostream& out, const row_t& row) { return out << row.name; }

const std::vector<row_t> table = {
    {"moves_where_no_file_has_a_handle_whose_copies_the_person_removed_leave_room",
     [](uid_t a) { others_copies(a, act_kind_t::move, others_t::stored_then_removed, {no_handles}); }},
    {"backups_where_no_file_has_a_handle_that_the_person_removed_leave_room",
     [](uid_t a) { others_copies(a, act_kind_t::remove, others_t::stored_then_removed, {no_handles}); }},
    {"moves_into_a_ramfs_home_whose_copies_the_person_removed_leave_room", others_copies_on_ramfs},
    {"moves_whose_copies_the_person_removed_leave_room",
     [](uid_t a) { others_copies(a, act_kind_t::move, others_t::stored_then_removed, {}); }},
    {"copies_where_root_left_them_without_handles_hold_room_until_the_person_removes_them",
     [](uid_t a) { others_copies(a, act_kind_t::move, others_t::left_where_root_left_it, {no_handles}); }},
    {"backups_where_root_left_them_hold_room_until_the_person_removes_them",
     [](uid_t a) { others_copies(a, act_kind_t::remove, others_t::left_where_root_left_it, {}); }},
    {"a_copy_renamed_away_the_moment_it_has_its_name_holds_room_until_the_person_removes_it",
     copy_renamed_away_at_once},
    {"moves_cut_once_named_and_finished_whose_copies_the_person_removed_leave_room",
     [](uid_t a) { cut_move(a, true, {}); }},
    {"moves_cut_once_named_and_finished_where_no_file_has_a_handle_leave_room",
     [](uid_t a) { cut_move(a, true, {no_handles}); }},
    {"moves_cut_once_named_and_left_for_the_next_action_leave_room", [](uid_t a) { cut_move(a, false, {}); }},
    {"the_persons_own_files_restored_elsewhere_leave_room",
     [](uid_t a) { persons_own_files(a, own_t::restored_elsewhere); }},
    {"the_persons_own_files_removed_leave_room", [](uid_t a) { persons_own_files(a, own_t::removed); }},
    {"the_persons_own_files_in_the_quarantine_leave_room",
     [](uid_t a) { persons_own_files(a, own_t::left_in_the_quarantine); }},
    {"backups_of_the_persons_own_files_in_the_quarantine_leave_room",
     [](uid_t a) { persons_own_files(a, own_t::left_in_the_quarantine, act_kind_t::remove); }},
    {"backups_of_the_persons_own_files_restored_elsewhere_leave_room",
     [](uid_t a) { persons_own_files(a, own_t::restored_elsewhere, act_kind_t::remove); }},
    {"the_persons_own_copy_with_a_new_time_of_change_still_goes_back", persons_own_copy_with_a_new_time},
    {"a_new_file_of_the_persons_at_the_freed_inode_of_roots_unnamed_file_is_not_roots",
     [](uid_t a) { new_file_at_the_freed_inode(a, {}); }},
    {"a_new_file_of_the_persons_at_the_freed_inode_is_not_roots_without_birth_times",
     [](uid_t a) { new_file_at_the_freed_inode(a, {no_birth}); }},
    {"roots_named_file_is_finished_by_the_next_restore", [](uid_t a) { named_file_at_the_next_restore(a, {}); }},
    {"roots_named_file_is_finished_by_the_next_restore_without_birth_times",
     [](uid_t a) { named_file_at_the_next_restore(a, {no_birth}); }},
    {"a_move_and_a_backup_where_no_file_has_a_handle_go_back", taken_without_handles_goes_back},
};

class RootsRecordRoom : public ::testing::TestWithParam<row_t> {};

TEST_P(RootsRecordRoom, NeverLocksThePersonOutAndKeepsWhatAllowsARestore) {
    // A person of each row's own, 4520 and up: their records folder is the
    // row's alone.
    uid_t asker = 4520;
    while (table[asker - 4520].name != std::string(GetParam().name))
        ++asker;
    GetParam().body(asker);
}

INSTANTIATE_TEST_SUITE_P(Table, RootsRecordRoom, ::testing::ValuesIn(table),
                         [](const ::testing::TestParamInfo<row_t>& info) { return std::string(info.param.name); });

} // namespace
