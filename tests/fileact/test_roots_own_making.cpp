// What root's program gives another user, or root, is a file of its own
// making: a restore of what root took from them copies the stored content
// into a new file, private until it is whole, with nothing the folders gave
// it, and names it at the place only once it has its owner and mode; a file
// the person made, held open or gave an access control list entry is never
// given anyone else; root's record is used once. Each row is played as the
// program run as root plays it, with the person (uid 65534) acting between
// the steps in processes of their own, and the second user (65533) owning
// the file.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "fileact/file_act_main.h"
#include "fileact/finish_request.h"
#include "fileact/xattr_copy.h"
#include "as_person.h"
#include "fileact_fixture.h"
#include "held_by_person.h"
#include "persons_watcher.h"
#include "roots_records_folder.h"
#include "roots_scene.h"

namespace {

using namespace fileact_test;
using fileact::act_kind_t;

const std::string acl_attribute = "system.posix_acl_access";

// A list of the kernel's layout (see acl_granting_read) giving the named
// user read and write, with a mask that lets it: as an access list on the
// person's own file, or as a default list on a folder of theirs.
std::string acl_granting_write(uid_t user) {
    std::string bytes = acl_granting_read(user);
    // The named user's and the mask's permissions: the third and fifth entry.
    bytes[4 + 8 * 1 + 2] = 6;
    bytes[4 + 8 * 3 + 2] = 6;
    return bytes;
}

// The person's own copy of the content at the Quarantine name of the entry,
// which a process of theirs could read before, and root's own stored file
// kept aside under another name of theirs.
void swap_in_persons_copy(const roots_scene_t& s) {
    ASSERT_EQ(0, ::rename(s.stored().c_str(), s.stored("tool.root's").c_str()));
    ASSERT_TRUE(as_person([&s] {
        write_text(s.stored(), taken_content);
        return ::chmod(s.stored().c_str(), 0644) == 0;
    }));
}

struct row_t {
    const char* name;
    std::function<void()> body;
};

std::ostream& operator<<(std::ostream& out, const row_t& row) { return out << row.name; }

// Another user's (or root's) program, taken by root's Move; the person swaps
// in a copy of their own held open for writing, asks Restore of it and then
// of root's own stored file: their copy is refused, root's arrives as a new
// file the held descriptor does not reach.
void swapped_copy_held_open(uid_t owner, uid_t folder_owner, mode_t folder_mode) {
    roots_scene_t s(owner, 0755, folder_owner, folder_mode);
    ASSERT_EQ(0u, s.take(act_kind_t::move).rfind("done ", 0)) << read_text(s.report());
    swap_in_persons_copy(s);
    held_by_person_t held(s.stored());
    ASSERT_TRUE(held.holds());
    EXPECT_EQ("refused unrecorded 0", s.run(s.restore_request(owner, 0755)));
    EXPECT_EQ("<none>", owner_mode(s.place()));
    EXPECT_EQ(0u, s.run(s.restore_request(owner, 0755, "tool", s.stored("tool.root's"))).rfind("done ", 0))
        << read_text(s.report());
    EXPECT_TRUE(held.write_through());
    EXPECT_EQ(taken_content, read_text(s.place()));
    EXPECT_EQ(owned(owner, "0755"), owner_mode(s.place()));
    EXPECT_FALSE(person_opens(s.place(), O_WRONLY));
    EXPECT_EQ(owned(person, "0644"), owner_mode(s.stored()));
}

const std::vector<row_t> table = {
    {"swapped_copy_held_open_restores_another_users_program", [] { swapped_copy_held_open(second_user, 0, 01777); }},
    {"swapped_copy_held_open_restores_roots_program_in_a_root_folder", [] { swapped_copy_held_open(0, 0, 0755); }},
    {"swapped_copy_with_an_acl_entry_of_the_persons_is_refused",
     [] {
         roots_scene_t s(second_user, 0664, 0, 01777);
         ASSERT_EQ(0u, s.take(act_kind_t::move).rfind("done ", 0)) << read_text(s.report());
         swap_in_persons_copy(s);
         ASSERT_TRUE(as_person([&s] {
             const std::string acl = acl_granting_write(person);
             return ::setxattr(s.stored().c_str(), acl_attribute.c_str(), acl.data(), acl.size(), 0) == 0;
         }));
         const std::string persons = owner_mode(s.stored());
         EXPECT_EQ("refused unrecorded 0", s.run(s.restore_request(second_user, 0664)));
         EXPECT_EQ("<none>", owner_mode(s.place()));
         EXPECT_FALSE(person_opens(s.place(), O_WRONLY));
         EXPECT_EQ(persons, owner_mode(s.stored()));
     }},
    {"restore_makes_a_new_file_with_what_root_recorded_of_the_original",
     [] {
         roots_scene_t s(second_user, 04750, 0, 01777);
         set_xattr(s.place(), "user.kept", "a value");
         set_xattr(s.place(), acl_attribute, acl_granting_read(acl_reader));
         set_xattr(s.place(), fileact::capability_attribute, setuid_capability());
         ASSERT_EQ(0, ::chmod(s.place().c_str(), 04750));
         // The list as the mode left it.
         const std::string acl = xattr_of(s.place(), acl_attribute);
         ASSERT_EQ(0u, s.take(act_kind_t::move).rfind("done ", 0)) << read_text(s.report());
         const fileact::file_identity_t stored = identity(s.stored());
         EXPECT_EQ("<none>", xattr_of(s.stored(), acl_attribute));
         ASSERT_EQ(0u, s.run(s.restore_request(second_user, 04750)).rfind("done ", 0)) << read_text(s.report());
         EXPECT_FALSE(identity(s.place()).same_file(stored));
         EXPECT_EQ(taken_content, read_text(s.place()));
         EXPECT_EQ(owned(second_user, "0750"), owner_mode(s.place()));
         EXPECT_EQ(1000000000, identity(s.place()).mtime_seconds);
         EXPECT_EQ(123456789, identity(s.place()).mtime_nanoseconds);
         EXPECT_EQ("a value", xattr_of(s.place(), "user.kept"));
         EXPECT_EQ(acl, xattr_of(s.place(), acl_attribute));
         EXPECT_EQ("<none>", xattr_of(s.place(), fileact::capability_attribute));
         EXPECT_FALSE(exists_lstat(s.stored()));
         EXPECT_EQ(std::vector<std::string>{"tool"}, names_in(s.folder()));
     }},
    {"give_in_a_1777_folder_of_the_persons_file_put_at_the_freed_place",
     [] {
         roots_scene_t s(second_user, 0755, 0, 01777);
         ASSERT_EQ(0u, s.take(act_kind_t::move).rfind("done ", 0)) << read_text(s.report());
         ASSERT_TRUE(as_person([&s] {
             write_text(s.place(), taken_content);
             return ::chmod(s.place().c_str(), 0644) == 0;
         }));
         held_by_person_t held(s.place());
         ASSERT_TRUE(held.holds());
         EXPECT_EQ("refused unrecorded 0", s.run(s.give_request(second_user, 0755)));
         EXPECT_EQ(owned(person, "0644"), owner_mode(s.place()));
         EXPECT_EQ(owned(second_user, "0600"), owner_mode(s.stored()));
     }},
    {"spent_record_gives_the_second_users_later_file_nothing",
     [] {
         roots_scene_t s(second_user, 0666, 0, 01777);
         ASSERT_EQ(0u, s.take(act_kind_t::move).rfind("done ", 0)) << read_text(s.report());
         // The person removes the entry; the second user later makes a file
         // of the same content at the place.
         ASSERT_EQ(0, ::unlink(s.stored().c_str()));
         make_file(s.place(), taken_content, second_user, 0644);
         EXPECT_EQ("refused unrecorded 0", s.run(s.give_request(second_user, 0666)));
         EXPECT_EQ(owned(second_user, "0644"), owner_mode(s.place()));
     }},
    {"spent_record_restores_no_copy_of_the_persons_at_the_entrys_name",
     [] {
         roots_scene_t s(second_user, 0755, 0, 01777);
         ASSERT_EQ(0u, s.take(act_kind_t::move).rfind("done ", 0)) << read_text(s.report());
         ASSERT_EQ(0, ::unlink(s.stored().c_str()));
         ASSERT_TRUE(as_person([&s] {
             write_text(s.stored(), taken_content);
             return ::chmod(s.stored().c_str(), 0755) == 0;
         }));
         EXPECT_EQ("refused unrecorded 0", s.run(s.restore_request(second_user, 0755)));
         EXPECT_EQ("<none>", owner_mode(s.place()));
         EXPECT_EQ(owned(person, "0755"), owner_mode(s.stored()));
     }},
    {"default_acl_naming_the_person_on_their_folders_gives_root_s_files_none",
     [] {
         roots_scene_t s(second_user, 0660, second_user, 0755);
         s.add_file("moved", 0660);
         for (const std::string& folder : {s.tmp(), s.moved(), s.quarantine()})
             set_xattr(folder, "system.posix_acl_default", acl_granting_write(person));
         // A Delete's backup, and a Move.
         ASSERT_EQ(0u, s.take(act_kind_t::remove).rfind("done ", 0)) << read_text(s.report());
         ASSERT_EQ(0u, s.take(act_kind_t::move, "moved").rfind("done ", 0)) << read_text(s.report());
         for (const std::string name : {"tool", "moved"}) {
             SCOPED_TRACE(name);
             EXPECT_EQ(owned(second_user, "0600"), owner_mode(s.stored(name)));
             EXPECT_EQ("<none>", xattr_of(s.stored(name), acl_attribute));
             EXPECT_FALSE(person_opens(s.stored(name), O_RDONLY));
             ASSERT_EQ(0u, s.run(s.restore_request(second_user, 0660, name)).rfind("done ", 0))
                 << read_text(s.report());
             EXPECT_EQ(owned(second_user, "0660"), owner_mode(s.place(name)));
             EXPECT_EQ("<none>", xattr_of(s.place(name), acl_attribute));
             EXPECT_FALSE(person_opens(s.place(name), O_RDONLY));
             EXPECT_EQ(taken_content, read_text(s.place(name)));
         }
     }},
    {"without_unnamed_files_the_persons_watcher_never_opens_root_s_copy",
     [] {
         // A file only its owner could reach, in a folder of theirs.
         roots_scene_t s(second_user, 0644, second_user, 0700);
         set_xattr(s.place(), "user.kept", "a value");
         watcher_t watcher(s.moved());
         const std::string said =
             s.take(act_kind_t::move, "tool", {"KAVEX_TEST_NO_UNNAMED=1", watcher.env()}, watcher.kept());
         const int looks = watcher.looks();
         EXPECT_EQ(0u, said.rfind("done ", 0)) << read_text(s.report());
         EXPECT_LT(0, looks) << "-1: the person opened another user's file in their folder";
         EXPECT_EQ(std::vector<std::string>{}, names_in(s.moved()));
         EXPECT_EQ(owned(second_user, "0600"), owner_mode(s.stored()));
         // Root's record holds its attributes for the restore.
         EXPECT_EQ("<none>", xattr_of(s.stored(), "user.kept"));
         // And back, written under a private name of the second user's
         // folder that goes once it has its name.
         EXPECT_EQ(0u, s.run(s.restore_request(second_user, 0644), {"KAVEX_TEST_NO_UNNAMED=1"}).rfind("done ", 0))
             << read_text(s.report());
         EXPECT_EQ(1u, s.read_report().names.parts.size());
         EXPECT_EQ(std::vector<std::string>{"tool"}, names_in(s.folder()));
         EXPECT_EQ(owned(second_user, "0644"), owner_mode(s.place()));
         EXPECT_EQ(taken_content, read_text(s.place()));
         EXPECT_EQ("a value", xattr_of(s.place(), "user.kept"));
     }},
    {"without_unnamed_files_the_persons_watcher_never_opens_root_s_backup",
     [] {
         roots_scene_t s(second_user, 0644, second_user, 0700);
         watcher_t watcher(s.tmp());
         const std::string said =
             s.take(act_kind_t::remove, "tool", {"KAVEX_TEST_NO_UNNAMED=1", watcher.env()}, watcher.kept());
         const int looks = watcher.looks();
         EXPECT_EQ(0u, said.rfind("done ", 0)) << read_text(s.report());
         EXPECT_LT(0, looks) << "-1: the person opened another user's file in their folder";
         EXPECT_FALSE(exists_lstat(s.place()));
         EXPECT_EQ(owned(second_user, "0600"), owner_mode(s.stored()));
         EXPECT_EQ(taken_content, read_text(s.stored()));
     }},
    {"without_unnamed_files_or_links_the_restore_renames_its_private_name",
     [] {
         roots_scene_t s(second_user, 0644, 0, 01777);
         ASSERT_EQ(0u, s.take(act_kind_t::move).rfind("done ", 0)) << read_text(s.report());
         const fileact::file_identity_t stored = identity(s.stored());
         EXPECT_EQ(0u, s.run(s.restore_request(second_user, 0644), {"KAVEX_TEST_NO_UNNAMED=1", "KAVEX_TEST_NO_LINKS=1"})
                           .rfind("done ", 0))
             << read_text(s.report());
         EXPECT_FALSE(identity(s.place()).same_file(stored));
         EXPECT_EQ(std::vector<std::string>{"tool"}, names_in(s.folder()));
         EXPECT_EQ(owned(second_user, "0644"), owner_mode(s.place()));
         EXPECT_EQ(taken_content, read_text(s.place()));
     }},
};

class RootsOwnMaking : public ::testing::TestWithParam<row_t> {};

TEST_P(RootsOwnMaking, WhatGoesToAnotherOwnerIsRootsOwnNewFile) { GetParam().body(); }

INSTANTIATE_TEST_SUITE_P(Table, RootsOwnMaking, ::testing::ValuesIn(table),
                         [](const ::testing::TestParamInfo<row_t>& info) { return std::string(info.param.name); });

// Root's program cut (SIGKILL) at a step of a restore, then run again: the
// place never holds a half-given file, nothing at a private name is open to
// the person before it is whole and given (then it is what the place gets),
// and the next run finishes it without a second copy (or finds the stored
// entry gone with the file at its place).
struct cut_row_t {
    const char* step;
    // The folders refuse unnamed files.
    bool named;
    // Root's program finishes what the cut left before the restore runs
    // again.
    bool finish;
};

std::ostream& operator<<(std::ostream& out, const cut_row_t& row) {
    return out << row.step << (row.named ? " without unnamed files" : "") << (row.finish ? " then finished" : "");
}

const std::vector<cut_row_t> cuts = {
    {"restore made", false, false},     {"restore private", false, false}, {"restore copied", false, false},
    {"restore recorded", false, false}, {"restore named", false, false},   {"restore stored removed", false, false},
    {"restore made", true, false},      {"restore private", true, false},  {"restore copied", true, false},
    {"restore recorded", true, false},  {"restore named", true, false},    {"restore stored removed", true, false},
    {"restore copied", true, true},
};

// Whether what is at the path is the restore's file, whole and given.
::testing::AssertionResult whole_and_given(const std::string& path) {
    if (owner_mode(path) != owned(second_user, "0755") || read_text(path) != taken_content)
        return ::testing::AssertionFailure()
               << path << " is " << owner_mode(path) << " with " << ::testing::PrintToString(read_text(path));
    return ::testing::AssertionSuccess();
}

class RestoreCut : public ::testing::TestWithParam<cut_row_t> {};

TEST_P(RestoreCut, LeavesTheFileWholeAtItsPlaceOrTheEntryRestorable) {
    const cut_row_t& row = GetParam();
    // Each row asks as a person of its own, with a records folder of their
    // own: a new action anywhere else drops the record of a restore that
    // named its file, which a row cut right then still counts on.
    const uid_t asker = 4400 + static_cast<uid_t>(&row - cuts.data());
    const records_folder_t records(asker);
    roots_scene_t s(second_user, 0755, 0, 01777, asker);
    ASSERT_EQ(0u, s.take(act_kind_t::move).rfind("done ", 0)) << read_text(s.report());
    std::vector<std::string> env = {std::string("KAVEX_TEST_KILL_AT=") + row.step};
    if (row.named)
        env.push_back("KAVEX_TEST_NO_UNNAMED=1");
    const fileact::act_request_t restore = s.restore_request(second_user, 0755);
    s.run(restore, env);
    ASSERT_EQ(128 + SIGKILL, s.status) << read_text(s.report());
    const boost::optional<fileact::file_identity_t> cut_left = fileact::file_identity_t::of(s.place());
    if (cut_left) {
        EXPECT_TRUE(whole_and_given(s.place()));
    }
    for (const std::string& name : names_in(s.folder())) {
        const std::string at = s.folder() + "/" + name;
        if (name != "tool" && !whole_and_given(at)) {
            EXPECT_FALSE(person_opens(at, O_RDONLY)) << name;
        }
    }
    if (row.finish) {
        const fileact::act_report_t cut = s.read_report();
        ASSERT_EQ(1u, cut.names.parts.size());
        const fileact::finish_request_t finish = s.finish_request(restore.judged, cut.names.parts);
        s.new_report();
        EXPECT_EQ(0, run_program(fileact::finish_args(finish))) << read_text(s.report());
        EXPECT_EQ(std::vector<std::string>{}, names_in(s.folder()));
    }
    const bool stored_gone = !exists_lstat(s.stored());
    const std::string again = s.run(restore);
    if (stored_gone) {
        EXPECT_EQ("refused open 2", again);
    } else {
        EXPECT_EQ(0u, again.rfind("done ", 0)) << read_text(s.report());
        EXPECT_FALSE(exists_lstat(s.stored()));
    }
    EXPECT_TRUE(whole_and_given(s.place()));
    EXPECT_EQ(std::vector<std::string>{"tool"}, names_in(s.folder()));
    if (cut_left) {
        EXPECT_TRUE(identity(s.place()).same_file(*cut_left)) << "a second copy";
    }
}

INSTANTIATE_TEST_SUITE_P(Table, RestoreCut, ::testing::ValuesIn(cuts),
                         [](const ::testing::TestParamInfo<cut_row_t>& info) {
                             std::string name = info.param.step;
                             for (char& c : name)
                                 if (c == ' ')
                                     c = '_';
                             return name + (info.param.named ? "_named" : "") + (info.param.finish ? "_finished" : "");
                         });

// A thousand runs root's program refuses (a move into a folder that is not
// the person's), each as the program runs for a command line: the record of
// the move a restore needs stays, and the restore works.
TEST(RefusedRuns, LeaveNoRecordAndPushOutNoneARestoreNeeds) {
    roots_scene_t s(second_user, 0755, 0, 01777);
    s.add_file("other", 0644);
    ASSERT_EQ(0u, s.take(act_kind_t::move).rfind("done ", 0)) << read_text(s.report());
    fileact::act_request_t refused = s.take_request(act_kind_t::move, "other");
    refused.to_folder = s.folder();
    const pid_t pid = ::fork();
    if (pid == 0) {
        // What the program says of each refusal on its standard error.
        const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (null < 0 || ::dup2(null, 2) != 2)
            _exit(3);
        for (int i = 0; i < 1000; ++i) {
            s.new_report();
            refused.report = s.report();
            std::vector<std::string> args = fileact::request_args(refused);
            args.insert(args.begin(), "kavex-file-act");
            std::vector<char*> argv;
            for (auto& a : args)
                argv.push_back(&a[0]);
            if (fileact::file_act_main(static_cast<int>(argv.size()), argv.data()) != 1)
                _exit(1);
        }
        _exit(s.last_line() == "refused interfered 0" ? 0 : 2);
    }
    int status = 0;
    ASSERT_EQ(pid, ::waitpid(pid, &status, 0));
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "wait status " << status;
    EXPECT_EQ(0u, s.run(s.restore_request(second_user, 0755)).rfind("done ", 0)) << read_text(s.report());
    EXPECT_TRUE(whole_and_given(s.place()));
}

} // namespace
