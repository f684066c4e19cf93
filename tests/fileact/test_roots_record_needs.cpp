// Root's record of what it took holds all that a restore gives back, or
// nothing is done; it is spent the moment its restore names the new file,
// and kept as long as a restore may need it. Each row is played as the
// program run as root plays it, with the person (uid 65534) acting between
// the steps in processes of their own, and the second user (65533), who
// owns the file, sharing the person's group.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "fileact/file_handle.h"
#include "fileact/roots_records.h"
#include "fileact/xattr_copy.h"
#include "as_person.h"
#include "fileact_fixture.h"
#include "held_by_person.h"
#include "mounted_fs.h"
#include "person_at_step.h"
#include "roots_records_folder.h"
#include "roots_scene.h"

namespace {

using namespace fileact_test;
using fileact::act_kind_t;

typedef std::map<std::string, std::string> attributes_t;

// Every extended attribute of the file at the path but a security label,
// which the system gives: by name.
attributes_t attributes_of(const std::string& path) {
    attributes_t found;
    std::vector<char> names(64 * 1024);
    const ssize_t n = ::llistxattr(path.c_str(), names.data(), names.size());
    for (ssize_t at = 0; at < n;) {
        const std::string name(&names[static_cast<std::size_t>(at)]);
        at += static_cast<ssize_t>(name.size()) + 1;
        if (name.rfind("security.", 0) != 0)
            found[name] = xattr_of(path, name);
    }
    return found;
}

void add_user_xattrs(const std::string& path, int count) {
    for (int i = 0; i < count; ++i)
        set_xattr(path, "user.attribute" + std::to_string(i), "value " + std::to_string(i));
}

// The second user's file of the person's group, mode 0640, whose access
// control list shuts that group out and lets one named user read it (its
// mask the group bits), with `more` attributes besides.
void shut_the_group_out(const std::string& path, int more) {
    if (::chown(path.c_str(), second_user, person) != 0 || ::chmod(path.c_str(), 0640) != 0)
        throw std::runtime_error("cannot give " + path + " its owner and mode");
    set_xattr(path, fileact::acl_attribute, acl_granting_read(acl_reader));
    add_user_xattrs(path, more);
}

// The restore of the second user's file of the person's group.
fileact::act_request_t restore_of(const roots_scene_t& s, uint32_t mode) {
    fileact::act_request_t r = s.restore_request(second_user, mode);
    r.gid = person;
    return r;
}

std::size_t records_of(uid_t asker, const std::string& path) {
    return fileact::roots_records_t(asker).of_path(path).size();
}

// The person's one record of the path rewritten as `change` makes it.
void rewrite_record(uid_t asker, const std::string& path,
                    const std::function<std::string(fileact::roots_record_t&)>& change) {
    const auto found = fileact::roots_records_t(asker).of_path(path);
    ASSERT_EQ(1u, found.size());
    fileact::roots_record_t record = found[0].second;
    write_text(fileact::roots_records_t::top() + "/" + std::to_string(asker) + "/" + found[0].first, change(record));
}

const std::string whole_and_theirs = "65533:65534 0640";

// A Move or a Delete's backup of a file whose list shuts the group out, with
// as many other attributes as root records: the restore (where `without`
// says, in a folder that takes no unnamed file) gives them all back, and the
// person, in the group, still cannot read it.
void list_and_attributes_go_back(act_kind_t kind, const std::vector<std::string>& without = {}) {
    roots_scene_t s(second_user, 0640, 0, 01777);
    shut_the_group_out(s.place(), static_cast<int>(fileact::most_xattrs));
    const attributes_t before = attributes_of(s.place());
    ASSERT_FALSE(person_opens(s.place(), O_RDONLY));
    ASSERT_EQ(0u, s.take(kind).rfind("done ", 0)) << read_text(s.report());
    // The record holds them: root's copy in the person's folder needs none.
    EXPECT_EQ(attributes_t(), attributes_of(s.stored()));
    ASSERT_EQ(0u, s.run(restore_of(s, 0640), without).rfind("done ", 0)) << read_text(s.report());
    EXPECT_EQ(before, attributes_of(s.place()));
    EXPECT_EQ(whole_and_theirs, owner_mode(s.place()));
    EXPECT_FALSE(person_opens(s.place(), O_RDONLY));
}

// The same of root's file in a folder of root's.
void roots_list_and_attributes_go_back() {
    roots_scene_t s(0, 0640, 0, 0755);
    ASSERT_EQ(0, ::chown(s.place().c_str(), 0, person));
    set_xattr(s.place(), fileact::acl_attribute, acl_granting_read(acl_reader));
    add_user_xattrs(s.place(), static_cast<int>(fileact::most_xattrs));
    const attributes_t before = attributes_of(s.place());
    ASSERT_FALSE(person_opens(s.place(), O_RDONLY));
    ASSERT_EQ(0u, s.take(act_kind_t::move).rfind("done ", 0)) << read_text(s.report());
    EXPECT_EQ(attributes_t(), attributes_of(s.stored()));
    fileact::act_request_t restore = s.restore_request(0, 0640);
    restore.gid = person;
    ASSERT_EQ(0u, s.run(restore).rfind("done ", 0)) << read_text(s.report());
    EXPECT_EQ(before, attributes_of(s.place()));
    EXPECT_EQ("0:65534 0640", owner_mode(s.place()));
    EXPECT_FALSE(person_opens(s.place(), O_RDONLY));
}

// One attribute more than root records: refused before anything changes,
// and nothing is left on record.
void more_than_recorded_is_refused(act_kind_t kind) {
    roots_scene_t s(second_user, 0640, 0, 01777);
    shut_the_group_out(s.place(), static_cast<int>(fileact::most_xattrs) + 1);
    const attributes_t before = attributes_of(s.place());
    const fileact::file_identity_t judged = identity(s.place());
    EXPECT_EQ("refused unrecordable " + std::to_string(E2BIG), s.take(kind));
    EXPECT_TRUE(identity(s.place()) == judged);
    EXPECT_EQ(before, attributes_of(s.place()));
    EXPECT_EQ((std::vector<std::string>{"moved", "report"}), names_in(s.tmp()));
    EXPECT_EQ(std::vector<std::string>{}, names_in(s.moved()));
    EXPECT_EQ(0u, records_of(person, s.place()));
}

// What the person does to the stored entry at a step of root's restore.
enum class at_naming_t { renamed_aside, removed, held };

// The record is spent once the restore names the new file whatever the
// person did to the entry meanwhile: after the second user removed the
// restored file, the same restore makes nothing.
void spent_at_naming(at_naming_t what, const char* step) {
    roots_scene_t s(second_user, 0644, 0, 01777);
    ASSERT_EQ(0u, s.take(act_kind_t::move).rfind("done ", 0)) << read_text(s.report());
    const std::string stored = s.stored();
    const std::string aside = s.stored("tool.aside");
    std::unique_ptr<held_by_person_t> held;
    if (what == at_naming_t::held) {
        held.reset(new held_by_person_t(stored, O_PATH));
        ASSERT_TRUE(held->holds());
    }
    person_at_step_t person_acts(step, [&] {
        switch (what) {
        case at_naming_t::renamed_aside:
            return ::rename(stored.c_str(), aside.c_str()) == 0;
        case at_naming_t::removed:
            return ::unlink(stored.c_str()) == 0;
        case at_naming_t::held:
            break;
        }
        return true;
    });
    const fileact::act_request_t restore = s.restore_request(second_user, 0644);
    EXPECT_EQ(0u, s.run(restore, {person_acts.env()}, person_acts.kept()).rfind("done ", 0)) << read_text(s.report());
    EXPECT_TRUE(person_acts.acted());
    EXPECT_EQ(owned(second_user, "0644"), owner_mode(s.place()));
    EXPECT_EQ(taken_content, read_text(s.place()));
    EXPECT_EQ(0u, records_of(person, s.place())) << "the restore's record is not spent";
    if (what == at_naming_t::renamed_aside) {
        ASSERT_TRUE(as_person([&] { return ::rename(aside.c_str(), stored.c_str()) == 0; }));
    }
    ASSERT_TRUE(as_user(second_user, second_user, [&s] { return ::unlink(s.place().c_str()) == 0; }));
    if (exists_lstat(stored)) {
        EXPECT_EQ("refused unrecorded 0", s.run(s.restore_request(second_user, 0644)));
    }
    EXPECT_EQ("<none>", owner_mode(s.place()));
}

// A restore cut right after it named the new file, which the asking program
// then finishes itself (the entry goes from the person's Quarantine): its
// record ends at root's next action.
void restore_cut_after_naming_ends_at_the_next_action() {
    // A records folder of the row's own: any new action drops that record.
    const uid_t asker = 4247;
    const records_folder_t records(asker);
    roots_scene_t s(second_user, 0755, 0, 01777, asker);
    s.add_file("other", 0644);
    ASSERT_EQ(0u, s.take(act_kind_t::move).rfind("done ", 0)) << read_text(s.report());
    s.run(s.restore_request(second_user, 0755), {"KAVEX_TEST_KILL_AT=restore named"});
    ASSERT_EQ(128 + SIGKILL, s.status) << read_text(s.report());
    EXPECT_EQ(owned(second_user, "0755"), owner_mode(s.place()));
    ASSERT_TRUE(as_user(asker, asker, [&s] { return ::unlink(s.stored().c_str()) == 0; }));
    EXPECT_EQ(1u, records_of(asker, s.place()));
    EXPECT_EQ(0u, s.take(act_kind_t::move, "other").rfind("done ", 0)) << read_text(s.report());
    EXPECT_EQ(0u, records_of(asker, s.place()));
}

// The records of the person's own actions, of an earlier version, after the
// second user's file: however many, the record its restore needs stays.
void thousand_own_actions_after_the_other_users() {
    // A person of this row alone: the records folder is its own.
    const uid_t asker = 4245;
    const records_folder_t records(asker);
    roots_scene_t s(second_user, 0755, 0, 01777, asker);
    s.add_file("other", 0644);
    ASSERT_EQ(0u, s.take(act_kind_t::move).rfind("done ", 0)) << read_text(s.report());
    records.make_oldest(records.only(s.place()).first);
    fileact::roots_record_t own;
    own.kind = act_kind_t::move;
    own.asker = asker;
    own.path = s.folder() + "/own";
    own.judged = identity(s.place("other"));
    own.uid = asker;
    own.gid = asker;
    own.mode = 0644;
    own.digest = std::string(64, 'd');
    own.done = true;
    const std::string text = as_earlier_version(fileact::roots_record_text(own), 2);
    for (std::size_t i = 0; i < fileact::roots_records_t::most; ++i)
        records.write(records_folder_t::filler_name(i), text);
    EXPECT_EQ(0u, s.take(act_kind_t::move, "other").rfind("done ", 0)) << read_text(s.report());
    EXPECT_EQ(0u, s.run(s.restore_request(second_user, 0755)).rfind("done ", 0)) << read_text(s.report());
    EXPECT_EQ(owned(second_user, "0755"), owner_mode(s.place()));
    EXPECT_EQ(taken_content, read_text(s.place()));
}

// The bound full of records of the second user's files still in the
// person's Quarantine: a new action is refused before anything changes,
// and every restore stays possible.
void full_of_records_still_needed() {
    const uid_t asker = 4246;
    const records_folder_t records(asker);
    roots_scene_t s(second_user, 0755, 0, 01777, asker);
    s.add_file("other", 0644);
    ASSERT_EQ(0u, s.take(act_kind_t::move).rfind("done ", 0)) << read_text(s.report());
    // One file of theirs root took stands for all the others: a record
    // looks only at the file it names.
    const std::string kept = s.stored("kept");
    make_file(kept, taken_content, second_user, 0600);
    const fileact::unique_fd_t fd(::open(kept.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    fileact::roots_record_t theirs = records.only(s.place()).second;
    theirs.path = s.place("kept");
    theirs.made = identity(kept);
    theirs.handle = fileact::handle_of(fd.get());
    ASSERT_TRUE(theirs.handle) << "no handle of " << kept;
    const std::string text = fileact::roots_record_text(theirs);
    for (std::size_t i = 1; i < fileact::roots_records_t::most; ++i)
        records.write(records_folder_t::filler_name(i), text);
    const fileact::file_identity_t other = identity(s.place("other"));
    EXPECT_EQ("refused full 0", s.take(act_kind_t::move, "other"));
    EXPECT_TRUE(identity(s.place("other")) == other);
    EXPECT_EQ(std::vector<std::string>{}, names_in(s.moved()));
    EXPECT_EQ(0u, records.of_path(s.place("other")).size());
    EXPECT_EQ(0u, s.run(s.restore_request(second_user, 0755)).rfind("done ", 0)) << read_text(s.report());
    EXPECT_EQ(taken_content, read_text(s.place()));
}

// A Move made before this version: its record has no attributes, its copy
// all of them, the list's mask cleared by the copy's mode 0600.
void version_1_move() {
    roots_scene_t s(second_user, 0640, 0, 01777);
    shut_the_group_out(s.place(), 2);
    const attributes_t before = attributes_of(s.place());
    ASSERT_EQ(0u, s.take(act_kind_t::move).rfind("done ", 0)) << read_text(s.report());
    for (const auto& x : before)
        set_xattr(s.stored(), x.first, x.second);
    ASSERT_EQ(0, ::chmod(s.stored().c_str(), 0600));
    rewrite_record(person, s.place(),
                   [](fileact::roots_record_t& r) { return as_earlier_version(fileact::roots_record_text(r), 1); });
    ASSERT_EQ(0u, s.run(restore_of(s, 0640)).rfind("done ", 0)) << read_text(s.report());
    EXPECT_EQ(before, attributes_of(s.place()));
    EXPECT_EQ(whole_and_theirs, owner_mode(s.place()));
    EXPECT_FALSE(person_opens(s.place(), O_RDONLY));
}

// A backup made before this version: its record names no file root made,
// and nothing says whether a list gave the group its bits.
void version_1_backup() {
    roots_scene_t s(second_user, 0640, 0, 01777);
    ASSERT_EQ(0, ::chown(s.place().c_str(), second_user, person));
    ASSERT_EQ(0u, s.take(act_kind_t::remove).rfind("done ", 0)) << read_text(s.report());
    rewrite_record(person, s.place(), [](fileact::roots_record_t& r) {
        r.made.reset();
        return as_earlier_version(fileact::roots_record_text(r), 1);
    });
    // A copy of the person's at the entry's name is never taken for it.
    const std::string roots = s.stored("tool.root's");
    ASSERT_EQ(0, ::rename(s.stored().c_str(), roots.c_str()));
    ASSERT_TRUE(as_person([&s] {
        write_text(s.stored(), taken_content);
        return true;
    }));
    EXPECT_EQ("refused unrecorded 0", s.run(restore_of(s, 0640)));
    ASSERT_EQ(0, ::rename(roots.c_str(), s.stored().c_str()));
    ASSERT_EQ(0u, s.run(restore_of(s, 0640)).rfind("done ", 0)) << read_text(s.report());
    EXPECT_EQ(taken_content, read_text(s.place()));
    EXPECT_EQ("65533:65534 0600", owner_mode(s.place()));
    EXPECT_FALSE(person_opens(s.place(), O_RDONLY));
    EXPECT_FALSE(exists_lstat(s.stored()));
}

// A Move of version 2 past its bound: the record dropped every attribute,
// the copy kept all but the list.
void version_2_move_past_its_bound() {
    roots_scene_t s(second_user, 0640, 0, 01777);
    shut_the_group_out(s.place(), 2);
    ASSERT_EQ(0u, s.take(act_kind_t::move).rfind("done ", 0)) << read_text(s.report());
    add_user_xattrs(s.stored(), static_cast<int>(fileact::most_xattrs) + 1);
    const attributes_t kept = attributes_of(s.stored());
    rewrite_record(person, s.place(), [](fileact::roots_record_t& r) {
        r.xattrs.clear();
        return as_earlier_version(fileact::roots_record_text(r), 2);
    });
    ASSERT_EQ(0u, s.run(restore_of(s, 0640)).rfind("done ", 0)) << read_text(s.report());
    EXPECT_EQ(kept, attributes_of(s.place()));
    EXPECT_EQ("65533:65534 0600", owner_mode(s.place()));
    EXPECT_FALSE(person_opens(s.place(), O_RDONLY));
}

// The person's folders on a file system without user attributes (ramfs, as
// NFS and CIFS homes): a Delete's backup and a Move of a download carrying
// its origin, and each back with it.
void home_without_user_attributes() {
    temp_dir_t home;
    const mounted_t ramfs(home.path(), "ramfs");
    if (!ramfs.mounted())
        GTEST_SKIP() << "cannot mount a ramfs for the person's folders (" << std::strerror(ramfs.error())
                     << "): the row needs a file system without user attributes";
    roots_scene_t s(second_user, 0644, 0, 01777, person, home.path());
    s.add_file("moved", 0644);
    const std::string origin = "https://example.org/setup.exe";
    for (const std::string name : {"tool", "moved"})
        set_xattr(s.place(name), "user.xdg.origin.url", origin);
    ASSERT_NE(0, ::setxattr(s.tmp().c_str(), "user.test", "x", 1, 0)) << "the ramfs takes user attributes";
    EXPECT_EQ(0u, s.take(act_kind_t::remove).rfind("done ", 0)) << read_text(s.report());
    EXPECT_EQ(0u, s.take(act_kind_t::move, "moved").rfind("done ", 0)) << read_text(s.report());
    for (const std::string name : {"tool", "moved"}) {
        SCOPED_TRACE(name);
        ASSERT_EQ(0u, s.run(s.restore_request(second_user, 0644, name)).rfind("done ", 0)) << read_text(s.report());
        EXPECT_EQ(origin, xattr_of(s.place(name), "user.xdg.origin.url"));
        EXPECT_EQ(owned(second_user, "0644"), owner_mode(s.place(name)));
        EXPECT_EQ(taken_content, read_text(s.place(name)));
    }
}

struct row_t {
    const char* name;
    std::function<void()> body;
};

std::ostream& operator<<(std::ostream& out, const row_t& row) { return out << row.name; }

const std::vector<row_t> table = {
    {"move_of_a_file_whose_list_shuts_the_group_out_goes_back_with_it_and_64_attributes",
     [] { list_and_attributes_go_back(act_kind_t::move); }},
    {"backup_of_a_file_whose_list_shuts_the_group_out_goes_back_with_it_and_64_attributes",
     [] { list_and_attributes_go_back(act_kind_t::remove); }},
    {"backup_of_a_file_whose_list_shuts_the_group_out_goes_back_with_it_without_unnamed_files",
     [] { list_and_attributes_go_back(act_kind_t::remove, {"KAVEX_TEST_NO_UNNAMED=1"}); }},
    {"move_of_roots_file_whose_list_shuts_the_group_out_goes_back_with_it_and_64_attributes",
     roots_list_and_attributes_go_back},
    {"move_of_a_file_with_65_attributes_beside_its_list_is_refused_before_anything_changes",
     [] { more_than_recorded_is_refused(act_kind_t::move); }},
    {"delete_of_a_file_with_65_attributes_beside_its_list_is_refused_before_anything_changes",
     [] { more_than_recorded_is_refused(act_kind_t::remove); }},
    {"entry_renamed_aside_when_the_new_file_is_made_never_restores_twice",
     [] { spent_at_naming(at_naming_t::renamed_aside, "restore made"); }},
    {"entry_renamed_aside_when_the_new_file_is_made_private_never_restores_twice",
     [] { spent_at_naming(at_naming_t::renamed_aside, "restore private"); }},
    {"entry_renamed_aside_when_the_new_file_is_copied_never_restores_twice",
     [] { spent_at_naming(at_naming_t::renamed_aside, "restore copied"); }},
    {"entry_renamed_aside_when_the_new_file_is_recorded_never_restores_twice",
     [] { spent_at_naming(at_naming_t::renamed_aside, "restore recorded"); }},
    {"entry_renamed_aside_when_the_new_file_is_named_never_restores_twice",
     [] { spent_at_naming(at_naming_t::renamed_aside, "restore named"); }},
    {"entry_removed_when_the_new_file_is_made_leaves_no_record",
     [] { spent_at_naming(at_naming_t::removed, "restore made"); }},
    {"entry_removed_when_the_new_file_is_named_leaves_no_record",
     [] { spent_at_naming(at_naming_t::removed, "restore named"); }},
    {"entry_held_when_the_new_file_is_named_goes", [] { spent_at_naming(at_naming_t::held, "restore named"); }},
    {"restore_cut_after_naming_and_finished_by_the_program_ends_its_record_at_roots_next_action",
     restore_cut_after_naming_ends_at_the_next_action},
    {"a_thousand_of_the_persons_own_actions_after_the_other_users_push_out_none_it_needs",
     thousand_own_actions_after_the_other_users},
    {"records_full_of_files_still_stored_refuse_a_new_action_before_anything_changes", full_of_records_still_needed},
    {"version_1_move_goes_back_with_the_list_its_copy_kept", version_1_move},
    {"version_1_backup_goes_back_as_a_new_file_without_group_bits", version_1_backup},
    {"version_2_move_past_its_bound_goes_back_without_group_bits", version_2_move_past_its_bound},
    {"backup_and_move_where_the_persons_folders_take_no_user_attributes", home_without_user_attributes},
};

class RootsRecordNeeds : public ::testing::TestWithParam<row_t> {};

TEST_P(RootsRecordNeeds, HoldsAllARestoreNeedsForAsLongAsItIsNeeded) { GetParam().body(); }

INSTANTIATE_TEST_SUITE_P(Table, RootsRecordNeeds, ::testing::ValuesIn(table),
                         [](const ::testing::TestParamInfo<row_t>& info) { return std::string(info.param.name); });

} // namespace
