// What root's program does for an ordinary user in the running program,
// with a root front end (xterm running su) whose question the administrator
// answers:
//
// - a cure of a file of root's puts the cured content, which came through
//   the person's hands (the carrier is written over while root's question is
//   open), in its place without the set-ID bits and capabilities the file
//   had, and the journal says what was left off;
// - what the person's side wrote (an information file or a restore record
//   left by a restore cut short that says root took the file, an action
//   record that names another user's private-looking file) makes root's
//   program refuse, told, and change nothing;
// - root is asked only for what its program can do: the person's own file
//   an information file or a restore record says is root's, another user's
//   file for a Quarantine on another file system, and a new action while
//   the person's folders hold as many files of other users root took as
//   root keeps records of, are told at once; the person's own files root
//   took hold no room.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "app_child.h"
#include "root_and_quarantine_rows.h"
#include "as_the_person.h"
#include "base/chooser_user.h"
#include "base/component.h"
#include "base/folder_names.h"
#include "base/staged_cue.h"
#include "base/store_soon.h"
#include "base/su_stand_ins.h"
#include "base/temp_dir.h"
#include "quarantine/quarantine.h"
#include "quarantine/restore_record.h"
#include "result_lists.h"
#include "scanner/pel_scanner.h"
#include "shell_words.h"
#include "threats/action_record.h"
#include "tree_rows.h"
#include "user_engine_home.h"

namespace {

using namespace app_test;
using pel_test::read_file;

constexpr uid_t second_user = 65533;
const std::string content = "head KAVEX-TEST-INFECTED tail\n";
// What a process of the person's puts in the carrier of the cured content.
const std::string persons_program = "#!/bin/sh\nid\n";

// "security.capability" granting CAP_SETUID (revision 2).
std::string setuid_capability() {
    std::string bytes;
    for (const uint32_t word : {0x02000001u, 1u << 7, 0u, 0u, 0u})
        for (int i = 0; i < 4; ++i)
            bytes += static_cast<char>((word >> (8 * i)) & 0xff);
    return bytes;
}

bool has_capabilities(const std::string& path) {
    return ::lgetxattr(path.c_str(), "security.capability", nullptr, 0) >= 0;
}

std::string owner_mode(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0)
        return "<none>";
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
    return std::to_string(st.st_uid) + ":" + std::to_string(st.st_gid) + " " + mode;
}

std::vector<std::string> said_since(const std::string& path, std::size_t before) {
    const std::vector<std::string> said = journal_lines_naming(path);
    return std::vector<std::string>(said.begin() + static_cast<long>(std::min(before, said.size())), said.end());
}

// The program as the person from its start, their home theirs, root's front
// end reaching root through `root`.
std::function<void()> as_the_person_with(const user_engine_home_t& home, const kavex_test::su_root_bridge_t& root) {
    return [&home, &root] {
        setenv("SU_STAND_IN_ROOT", root.dir().c_str(), 1);
        give_to_user(home.path);
        become_the_person(home.path);
    };
}

// Between root's question and root's program: a process of the person's
// writes its own program into the carrier of the cured content.
void carrier_written_over(std::vector<std::string>& args) {
    // kavex-file-act replace REPORT PATH DEV INO SIZE S NS BORN-S BORN-NS UID GID CONTENT
    const std::vector<std::string> words = file_act_words(args);
    if (words.size() != 14 || words[1] != "replace")
        return;
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (::setgid(kavex_test::other_uid) != 0 || ::setuid(kavex_test::other_uid) != 0)
            _exit(2);
        std::ofstream(words[13], std::ios::trunc) << persons_program;
        _exit(0);
    }
    ::waitpid(pid, nullptr, 0);
}

struct cure_row_t {
    const char* name;
    mode_t mode;
    bool capabilities;
    std::string said;
};

std::ostream& operator<<(std::ostream& out, const cure_row_t& row) { return out << row.name; }

const std::vector<cure_row_t> cures = {
    {"set_user_id", 04755, false, "<path> - cured without its set-user-ID bit"},
    {"capabilities", 0755, true, "<path> - cured without its file capabilities"},
    {"set_group_id_and_capabilities", 02755, true,
     "<path> - cured without its set-group-ID bit and its file capabilities"},
};

class RootsCure : public ::testing::TestWithParam<cure_row_t> {};

TEST_P(RootsCure, GivesWhatThePersonSuppliedNoSetIdBitAndNoCapabilities) {
    const cure_row_t& row = GetParam();
    user_engine_home_t home({});
    const std::string folder = home.top.path() + "/bin";
    kavex_test::actions_fixture_t::make_dir(folder, 0, 0755);
    const std::string path = folder + "/tool";
    kavex_test::actions_fixture_t::make_file(path, content, 0, row.mode);
    ASSERT_EQ(0, ::chmod(path.c_str(), row.mode));
    if (row.capabilities) {
        const std::string caps = setuid_capability();
        ASSERT_EQ(0, ::setxattr(path.c_str(), "security.capability", caps.data(), caps.size(), 0));
    }
    kavex_test::su_stand_ins_t front_ends({"xterm"});
    front_ends.put_before_system_path_for_any_user();
    kavex_test::su_root_bridge_t root(0, carrier_written_over);

    EXPECT_TRUE(app_passes(home.path, {}, [&] {
        ASSERT_TRUE(run_until([] { return pel::pel_scanner->enabled(); }));
        pel::pel_scanner->result_report(path, {path + " infected with Test.Kavex.Virus"}, false,
                                        pel::scanned_file_t{pel::file_identity_t::of(path)});
        ASSERT_TRUE(queue_drained());
        const std::size_t arrived = journal_lines_naming(path).size();
        give_to_user(home.path);
        ASSERT_EQ(0, setgid(kavex_test::other_uid));
        ASSERT_EQ(0, setuid(kavex_test::other_uid));
        setenv("SU_STAND_IN_ROOT", root.dir().c_str(), 1);
        ASSERT_TRUE(select_only(path));
        gtk_menu_item_activate(GTK_MENU_ITEM(page("popup_menuitem_cure")));
        ASSERT_TRUE(answer_root());
        ASSERT_TRUE(run_until([&] { return said_since(path, arrived).size() > 0; }));
        ASSERT_TRUE(queue_drained());
        EXPECT_EQ(std::vector<std::string>{with_path(row.said, path)}, said_since(path, arrived));
    }));
    // The person's program, but root's with no privilege it could borrow.
    EXPECT_EQ(persons_program, read_file(path));
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(row.mode & 01777));
    EXPECT_EQ(std::string("0:0 ") + mode, owner_mode(path));
    EXPECT_FALSE(has_capabilities(path));
}

INSTANTIATE_TEST_SUITE_P(Table, RootsCure, ::testing::ValuesIn(cures),
                         [](const ::testing::TestParamInfo<cure_row_t>& info) { return std::string(info.param.name); });

// What a process of the person's writes into the information file of their
// own entry.
enum class forgery_t {
    // Root as the file's owner.
    roots_file,
    // The person as its owner, root's group, and root's taking of it from
    // its place.
    taken_by_root,
};

// The person's own file in their folder, moved to the Quarantine by them, its
// information rewritten by a process of theirs.
struct forged_entry_t {
    explicit forged_entry_t(user_engine_home_t& h) : home(h) {
        kavex_test::actions_fixture_t::make_dir(folder(), kavex_test::other_uid, 0755);
        kavex_test::actions_fixture_t::make_file(path(), content, kavex_test::other_uid, 0755);
        kavex_test::actions_fixture_t::make_dir(sticky(), 0, 01777);
    }
    std::string folder() const { return home.top.path() + "/mine"; }
    std::string path() const { return folder() + "/script.sh"; }
    std::string sticky() const { return home.top.path() + "/shared"; }
    std::string stored() const { return home.kavex_dir() + "/quarantine/script.sh"; }

    // In the running program, as the person.
    void move_and_forge(forgery_t forgery) const {
        pel::pel_scanner->result_report(path(), {path() + " infected with Test.Kavex.Virus"}, false,
                                        pel::scanned_file_t{pel::file_identity_t::of(path())});
        ASSERT_TRUE(queue_drained());
        ASSERT_TRUE(select_only(path()));
        gtk_menu_item_activate(GTK_MENU_ITEM(page("popup_menuitem_quarantine")));
        ASSERT_TRUE(run_until([&] { return action_of(list_rows("Results"), path()) == "moved"; }));
        ASSERT_TRUE(queue_drained());
        pel::quarantine_t store(home.kavex_dir() + "/quarantine", static_cast<uint32_t>(-1), static_cast<uint32_t>(-1),
                                static_cast<uint32_t>(-1));
        for (const auto& entry : store.get_file_list()) {
            if (entry->status.original_name != path())
                continue;
            if (forgery == forgery_t::roots_file)
                entry->status.uid = 0;
            else
                entry->status.taken_by_root = true;
            entry->status.gid = 0;
            entry->status.mode = 0100755;
            ::unlink(entry->get_info_file_name().c_str());
            store.create_info_file(*entry);
        }
        pel::pel_main()->switch_component("Quarantine");
        ASSERT_TRUE(run_until([] { return select_stored("script.sh"); }));
    }

    user_engine_home_t& home;
};

const std::string persons = std::to_string(kavex_test::other_uid) + ":" + std::to_string(kavex_test::other_uid);
const std::string unrecorded = " - the command run as root has no record of its own that allows it";

// Restore of an entry whose information names root as the owner: the
// person's own file is never given to root, so root is not asked; the
// journal says at once where it may go, and it stays in the Quarantine.
TEST(RootTrust, AnInformationFileThatNamesRootAsTheOwnerIsToldAtOnceAndRootIsNotAsked) {
    user_engine_home_t home({});
    const forged_entry_t entry(home);
    kavex_test::su_stand_ins_t front_ends({"xterm"});
    front_ends.put_before_system_path_for_any_user();
    kavex_test::su_root_bridge_t root;
    EXPECT_TRUE(app_passes(
        home.path, {},
        [&] {
            ASSERT_TRUE(run_until([] { return pel::pel_scanner->enabled(); }));
            entry.move_and_forge(forgery_t::roots_file);
            const std::size_t before = journal_lines_naming("script.sh").size();
            gtk_menu_item_activate(GTK_MENU_ITEM(quarantine_page("restore_menuitem")));
            ASSERT_TRUE(run_until([&] { return journal_lines_naming("script.sh").size() > before; }));
            ASSERT_TRUE(queue_drained());
            EXPECT_FALSE(visible(widget("su_dialog"))) << "root is asked";
            EXPECT_EQ(std::vector<std::string>{"cannot restore script.sh - is your own copy of another user's file, "
                                               "which cannot go back to its place as theirs: Restore To puts it in a "
                                               "folder of yours, as your own file"},
                      said_since("script.sh", before));
        },
        as_the_person_with(home, root)));
    EXPECT_TRUE(front_ends.calls().empty());
    EXPECT_FALSE(exists_lstat(entry.path()));
    EXPECT_EQ(content, read_file(entry.stored()));
    EXPECT_EQ(persons + " 0600", owner_mode(entry.stored()));
}

// Restore of an entry whose information says root took it from its place,
// in root's group: root is asked to give the file restored back that group,
// and refuses; the file stays the person's.
TEST(RootTrust, AnInformationFileThatSaysRootTookTheFileGetsARefusal) {
    user_engine_home_t home({});
    const forged_entry_t entry(home);
    kavex_test::su_stand_ins_t front_ends({"xterm"});
    front_ends.put_before_system_path_for_any_user();
    kavex_test::su_root_bridge_t root;
    EXPECT_TRUE(app_passes(
        home.path, {},
        [&] {
            ASSERT_TRUE(run_until([] { return pel::pel_scanner->enabled(); }));
            entry.move_and_forge(forgery_t::taken_by_root);
            const std::size_t before = journal_lines_naming(entry.path()).size();
            gtk_menu_item_activate(GTK_MENU_ITEM(quarantine_page("restore_menuitem")));
            ASSERT_TRUE(answer_root());
            ASSERT_TRUE(run_until([&] {
                const std::vector<std::string> said = said_since(entry.path(), before);
                return !said.empty() && said.back().rfind("cannot give", 0) == 0;
            }));
            const std::vector<std::string> said = said_since(entry.path(), before);
            EXPECT_EQ(1, std::count(said.begin(), said.end(),
                                    "cannot give " + entry.path() + " back its owner and group" + unrecorded))
                << ::testing::PrintToString(said);
        },
        as_the_person_with(home, root)));
    EXPECT_EQ(content, read_file(entry.path()));
    EXPECT_EQ(persons + " 0755", owner_mode(entry.path()));
}

// Restore To a folder everyone may write, of the same entry: root is not
// asked at all, and the journal says the owner stays the person's.
TEST(RootTrust, RestoreToAnotherFolderNeverAsksRootToGiveAnOwner) {
    user_engine_home_t home({});
    const forged_entry_t entry(home);
    kavex_test::su_stand_ins_t front_ends({"xterm"});
    front_ends.put_before_system_path_for_any_user();
    kavex_test::su_root_bridge_t root;
    const std::string target = entry.sticky() + "/script.sh";
    EXPECT_TRUE(app_passes(
        home.path, {},
        [&] {
            ASSERT_TRUE(run_until([] { return pel::pel_scanner->enabled(); }));
            entry.move_and_forge(forgery_t::roots_file);
            chooser_user_t chooser;
            chooser.prepare = [&](GtkFileChooser* c) {
                gtk_file_chooser_set_current_folder(c, entry.sticky().c_str());
            };
            chooser.ready = [&](GtkFileChooser* c) { return filename_is(c, entry.sticky()); };
            chooser.answer = [](GtkDialog* d) { gtk_dialog_response(d, GTK_RESPONSE_ACCEPT); };
            chooser.expect_dialog();
            gtk_menu_item_activate(GTK_MENU_ITEM(quarantine_page("restore_to_menuitem")));
            ASSERT_TRUE(run_until([&] { return !journal_lines_naming(target).empty(); }));
            ASSERT_TRUE(queue_drained());
            EXPECT_FALSE(visible(widget("su_dialog"))) << "root is asked";
            const std::vector<std::string> said = journal_lines_naming(target);
            EXPECT_EQ(1, std::count(said.begin(), said.end(),
                                    target + " - its owner and group are not given back: it is your own copy of "
                                             "another user's file, and stays yours"))
                << ::testing::PrintToString(said);
        },
        as_the_person_with(home, root)));
    EXPECT_EQ(persons + " 0755", owner_mode(target));
}

// A restore of the person's own entry cut short once the file was placed,
// its restore record rewritten by a process of theirs to name root as the
// owner: the next start finishes the restore, says the file stays the
// person's, and asks root nothing.
TEST(RootTrust, ARestoreRecordThatNamesRootAsTheOwnerIsToldAtTheNextStartAndRootIsNotAsked) {
    user_engine_home_t home({});
    const forged_entry_t entry(home);
    kavex_test::su_stand_ins_t front_ends({"xterm"});
    front_ends.put_before_system_path_for_any_user();
    kavex_test::su_root_bridge_t root;
    const int first = run_app(
        home.path, {},
        [&] {
            ASSERT_TRUE(run_until([] { return pel::pel_scanner->enabled(); }));
            pel::pel_scanner->result_report(entry.path(), {entry.path() + " infected with Test.Kavex.Virus"}, false,
                                            pel::scanned_file_t{pel::file_identity_t::of(entry.path())});
            ASSERT_TRUE(queue_drained());
            ASSERT_TRUE(select_only(entry.path()));
            gtk_menu_item_activate(GTK_MENU_ITEM(page("popup_menuitem_quarantine")));
            ASSERT_TRUE(run_until([&] { return action_of(list_rows("Results"), entry.path()) == "moved"; }));
            ASSERT_TRUE(queue_drained());
            pel::pel_main()->switch_component("Quarantine");
            ASSERT_TRUE(run_until([] { return select_stored("script.sh"); }));
            setenv(pel::staged_cue_variable, ("restore_placed " + std::to_string(SIGKILL)).c_str(), 1);
            gtk_menu_item_activate(GTK_MENU_ITEM(quarantine_page("restore_menuitem")));
            run_until([] { return false; });
            ADD_FAILURE() << "the program was not ended once the file was placed";
        },
        as_the_person_with(home, root));
    ASSERT_TRUE(WIFSIGNALED(first) && WTERMSIG(first) == SIGKILL) << "wait status " << first;
    const std::string record = pel::qu_restore_record_t::name_for(entry.stored());
    pel::qu_restore_record_t forged = pel::qu_restore_record_t::read(read_file(record));
    forged.status.uid = 0;
    std::ofstream(record, std::ios::trunc) << forged.text();
    EXPECT_TRUE(app_passes(
        home.path, {},
        [&] {
            ASSERT_TRUE(queue_drained());
            const std::string kept = entry.path() +
                                     " - its owner and group are not given back: it is your own "
                                     "copy of another user's file, and stays yours";
            ASSERT_TRUE(run_until([&] {
                const std::vector<std::string> said = journal_lines_naming(entry.path());
                return std::count(said.begin(), said.end(), kept) == 1;
            })) << ::testing::PrintToString(journal_lines_naming(entry.path()));
            ASSERT_TRUE(queue_drained());
            EXPECT_FALSE(visible(widget("su_dialog"))) << "root is asked";
        },
        as_the_person_with(home, root)));
    EXPECT_TRUE(front_ends.calls().empty());
    EXPECT_EQ(content, read_file(entry.path()));
    EXPECT_EQ(persons + " 0755", owner_mode(entry.path()));
}

// The same restore of an entry whose information says root took it: the
// next start finishes it from the restore record, asks root to give the
// group back, and root refuses.
TEST(RootTrust, ARestoreRecordThatSaysRootTookTheFileGetsARefusalAtTheNextStart) {
    user_engine_home_t home({});
    const forged_entry_t entry(home);
    kavex_test::su_stand_ins_t front_ends({"xterm"});
    front_ends.put_before_system_path_for_any_user();
    kavex_test::su_root_bridge_t root;
    const int first = run_app(
        home.path, {},
        [&] {
            ASSERT_TRUE(run_until([] { return pel::pel_scanner->enabled(); }));
            entry.move_and_forge(forgery_t::taken_by_root);
            setenv(pel::staged_cue_variable, ("restore_placed " + std::to_string(SIGKILL)).c_str(), 1);
            gtk_menu_item_activate(GTK_MENU_ITEM(quarantine_page("restore_menuitem")));
            run_until([] { return false; });
            ADD_FAILURE() << "the program was not ended once the file was placed";
        },
        as_the_person_with(home, root));
    ASSERT_TRUE(WIFSIGNALED(first) && WTERMSIG(first) == SIGKILL) << "wait status " << first;
    EXPECT_TRUE(app_passes(
        home.path, {},
        [&] {
            ASSERT_TRUE(answer_root());
            const std::string refused = "cannot give " + entry.path() + " back its owner and group" + unrecorded;
            ASSERT_TRUE(run_until([&] {
                const std::vector<std::string> said = journal_lines_naming(entry.path());
                return std::count(said.begin(), said.end(), refused) == 1;
            })) << ::testing::PrintToString(journal_lines_naming(entry.path()));
        },
        as_the_person_with(home, root)));
    EXPECT_EQ(persons + " 0755", owner_mode(entry.path()));
}

// The program ended while root's question for the give-back is open: the
// start after says the owner was not given back, and asks nothing more.
TEST(RootTrust, AGiveBackWhoseQuestionTheProgramLeftOpenIsToldAtTheNextStart) {
    user_engine_home_t home({});
    const forged_entry_t entry(home);
    kavex_test::su_stand_ins_t front_ends({"xterm"});
    front_ends.put_before_system_path_for_any_user();
    kavex_test::su_root_bridge_t root;
    const auto as_person = as_the_person_with(home, root);
    const int first = run_app(
        home.path, {},
        [&] {
            ASSERT_TRUE(run_until([] { return pel::pel_scanner->enabled(); }));
            entry.move_and_forge(forgery_t::taken_by_root);
            gtk_menu_item_activate(GTK_MENU_ITEM(quarantine_page("restore_menuitem")));
            ASSERT_TRUE(run_until([] { return visible(widget("su_dialog")); }));
            ::kill(::getpid(), SIGKILL);
        },
        as_person);
    ASSERT_TRUE(WIFSIGNALED(first) && WTERMSIG(first) == SIGKILL) << "wait status " << first;
    EXPECT_TRUE(app_passes(
        home.path, {},
        [&] {
            ASSERT_TRUE(queue_drained());
            const std::vector<std::string> said = journal_lines_naming(entry.path());
            EXPECT_EQ(1, std::count(said.begin(), said.end(),
                                    "cannot give " + entry.path() +
                                        " back its owner and group - the program was ended before it was done"))
                << ::testing::PrintToString(said);
            EXPECT_FALSE(visible(widget("su_dialog")));
        },
        as_person));
    EXPECT_EQ(persons + " 0755", owner_mode(entry.path()));
}

// The person's own file in a folder of root's, of a group the person is not
// in: root moves it into the Quarantine (the person's there), and Restore
// puts it back through root with its group and mode as root recorded them.
TEST(RootTrust, ThePersonsFileFromAFolderTheyCannotWriteGoesBackThroughRoot) {
    user_engine_home_t home({});
    const std::string folder = home.top.path() + "/roots";
    kavex_test::actions_fixture_t::make_dir(folder, 0, 0755);
    const std::string path = folder + "/report.doc";
    kavex_test::actions_fixture_t::make_file(path, content, kavex_test::other_uid, 0640);
    ASSERT_EQ(0, ::chown(path.c_str(), kavex_test::other_uid, 65532));
    kavex_test::su_stand_ins_t front_ends({"xterm"});
    front_ends.put_before_system_path_for_any_user();
    kavex_test::su_root_bridge_t root;
    EXPECT_TRUE(app_passes(
        home.path, {},
        [&] {
            ASSERT_NO_FATAL_FAILURE(move_as_root(path));
            EXPECT_EQ(persons + " 0600", owner_mode(home.kavex_dir() + "/quarantine/report.doc"));
            pel::pel_main()->switch_component("Quarantine");
            ASSERT_TRUE(run_until([] { return select_stored("report.doc"); }));
            gtk_menu_item_activate(GTK_MENU_ITEM(quarantine_page("restore_menuitem")));
            ASSERT_TRUE(answer_root());
            ASSERT_TRUE(run_until([&] {
                const std::vector<std::string> said = journal_lines_naming(path);
                return std::count(said.begin(), said.end(), "report.doc restored to " + path) == 1;
            })) << ::testing::PrintToString(journal_lines_naming(path));
        },
        as_the_person_with(home, root)));
    EXPECT_EQ(content, read_file(path));
    EXPECT_EQ(std::to_string(kavex_test::other_uid) + ":65532 0640", owner_mode(path));
}

// The program's body for a threat found at `path` that the person asks to
// move: the journal says `said`, and only that, before root is asked, and
// root's question never shows.
std::function<void()> move_told_at_once(const std::string& path, const std::string& said) {
    return [path, said] {
        ASSERT_TRUE(run_until([] { return pel::pel_scanner->enabled(); }));
        pel::pel_scanner->result_report(path, {path + " infected with Test.Kavex.Virus"}, false,
                                        pel::scanned_file_t{pel::file_identity_t::of(path)});
        ASSERT_TRUE(queue_drained());
        const std::size_t before = journal_lines_naming(path).size();
        ASSERT_TRUE(select_only(path));
        gtk_menu_item_activate(GTK_MENU_ITEM(page("popup_menuitem_quarantine")));
        ASSERT_TRUE(run_until([&] { return !said_since(path, before).empty(); }));
        ASSERT_TRUE(queue_drained());
        EXPECT_FALSE(visible(widget("su_dialog"))) << "root is asked";
        EXPECT_EQ(std::vector<std::string>{said}, said_since(path, before));
        ASSERT_TRUE(run_until([] { return pel::store_soon_t::all_stored(); }));
    };
}

// Another user's file the person asks to move, with the Quarantine on
// another file system: root would bring it into the person's temporary
// folder still that user's, which the person cannot read to copy it in.
// The journal says so before root is asked, the file stays at its place,
// and the next start finds nothing of it to tell or to store.
TEST(RootTrust, AnotherUsersFileForAQuarantineOnAnotherFileSystemIsToldBeforeRootIsAsked) {
    user_engine_home_t home({});
    temp_dir_t other_disk("/dev/shm");
    ::chmod(other_disk.path().c_str(), 0755);
    const std::string real = other_disk.path() + "/quarantine";
    kavex_test::actions_fixture_t::make_dir(real, kavex_test::other_uid, 0700);
    ASSERT_EQ(0, ::symlink(real.c_str(), (home.kavex_dir() + "/quarantine").c_str()));
    const std::string folder = home.top.path() + "/others";
    kavex_test::actions_fixture_t::make_dir(folder, second_user, 0755);
    const std::string path = folder + "/threat.bin";
    kavex_test::actions_fixture_t::make_file(path, content, second_user, 0640);
    kavex_test::su_stand_ins_t front_ends({"xterm"});
    front_ends.put_before_system_path_for_any_user();
    kavex_test::su_root_bridge_t root;
    const std::string said_once = "cannot move file " + path +
                                  " - it is another user's file, and the Quarantine is on another file system than "
                                  "the folder root would put it in, " +
                                  home.kavex_dir() + "/tmp, so it could not be stored: the file stays where it is";
    EXPECT_TRUE(app_passes(home.path, {}, move_told_at_once(path, said_once), as_the_person_with(home, root)));
    EXPECT_TRUE(app_passes(
        home.path, {},
        [&] {
            ASSERT_TRUE(queue_drained());
            const std::vector<std::string> said = journal_lines_naming(path);
            EXPECT_EQ(1, std::count(said.begin(), said.end(), said_once)) << ::testing::PrintToString(said);
            // Nothing of it was left to store, or to tell again.
            for (const std::string& line : said)
                if (line != said_once) {
                    EXPECT_EQ(std::string::npos, line.find("cannot")) << line;
                    EXPECT_EQ(std::string::npos, line.find("left at")) << line;
                }
        },
        as_the_person_with(home, root)));
    EXPECT_TRUE(front_ends.calls().empty());
    EXPECT_EQ(content, read_file(path));
    EXPECT_EQ(std::to_string(second_user) + ":" + std::to_string(second_user) + " 0640", owner_mode(path));
    for (const std::string& name : kavex_test::names_in(home.kavex_dir() + "/tmp"))
        EXPECT_NE(0u, name.rfind("kavex-pel", 0)) << name;
}

// What root took for the person that lies in their folders when the
// program starts: entries of the Quarantine root took, another user's or
// the person's own, and copies of other users' files waiting outside it.
struct room_row_t {
    const char* name;
    // Entries of the Quarantine root took, of each kind.
    std::size_t others_stored;
    std::size_t own_stored;
    // Copies of another user's files kept in the per-user temporary folder.
    std::size_t others_waiting;
    // Whether a new Move of another user's file is told before root is asked.
    bool told;
};

std::ostream& operator<<(std::ostream& out, const room_row_t& row) { return out << row.name; }

const std::vector<room_row_t> rooms = {
    {"as_many_other_users_files_in_the_quarantine_as_root_keeps_records_of", 1000, 0, 0, true},
    {"other_users_files_in_the_quarantine_and_a_copy_waiting_outside_it", 999, 0, 1, true},
    {"as_many_of_the_persons_own_files_in_the_quarantine", 0, 1000, 0, false},
    {"one_other_users_file_fewer_and_the_persons_own", 999, 1, 0, false},
};

// A new Move of another user's file while the person's folders hold what the
// row puts there: told before root is asked, the file staying where it is,
// while as many files of others root took as root keeps records of are
// there (root's program would refuse it); the person's own files take no
// room, and root is asked.
class RootsRecordsRoom : public ::testing::TestWithParam<room_row_t> {};

TEST_P(RootsRecordsRoom, ANewRootActionIsToldBeforeRootIsAskedOnlyWhileOtherUsersFilesFillTheRecords) {
    const room_row_t& row = GetParam();
    user_engine_home_t home({});
    const std::string taken = home.top.path() + "/taken";
    kavex_test::actions_fixture_t::make_dir(taken, 0, 0755);
    pel::quarantine_t store(home.kavex_dir() + "/quarantine", 0600, static_cast<uint32_t>(-1),
                            static_cast<uint32_t>(-1));
    // What stays another user's once the home is the person's.
    std::vector<std::string> others;
    for (std::size_t i = 0; i < row.others_stored + row.own_stored; ++i) {
        const std::string file = taken + "/f" + std::to_string(i);
        std::ofstream(file) << content;
        pel::qu_file_t entry(file, false);
        entry.status.original_name = file;
        entry.status.time = std::time(nullptr);
        entry.status.taken_by_root = true;
        store.to_quarantine(entry, false);
        if (i < row.others_stored)
            others.push_back(entry.current_path);
    }
    const std::string kept = home.kavex_dir() + "/tmp/kept";
    for (std::size_t i = 0; i < row.others_waiting; ++i) {
        const std::string folder = kept + "/kept.AbCdE" + std::to_string(i);
        std::filesystem::create_directories(folder);
        others.push_back(folder + "/report.doc");
        std::ofstream(others.back()) << content;
    }
    const std::string folder = home.top.path() + "/others";
    kavex_test::actions_fixture_t::make_dir(folder, second_user, 0755);
    const std::string path = folder + "/threat.bin";
    kavex_test::actions_fixture_t::make_file(path, content, second_user, 0640);
    kavex_test::su_stand_ins_t front_ends({"xterm"});
    front_ends.put_before_system_path_for_any_user();
    kavex_test::su_root_bridge_t root;
    const auto before_init = [&] {
        setenv("SU_STAND_IN_ROOT", root.dir().c_str(), 1);
        give_to_user(home.path);
        for (const std::string& file : others)
            if (::chown(file.c_str(), second_user, second_user) != 0 || ::chmod(file.c_str(), 0600) != 0)
                _exit(body_failed);
        become_the_person(home.path);
    };
    const std::string said = "cannot move file " + path +
                             " - root keeps the records it needs to put back other users' files (or root's) it took "
                             "for you for no more than 1000 files, and that many of them are still in your folders, "
                             "in the Quarantine or waiting in the program's temporary folder: restore or remove some "
                             "of them first (your own files do not count)";
    if (row.told) {
        EXPECT_TRUE(app_passes(home.path, {}, move_told_at_once(path, said), before_init));
        EXPECT_TRUE(front_ends.calls().empty());
        EXPECT_EQ(content, read_file(path));
        EXPECT_EQ(std::to_string(second_user) + ":" + std::to_string(second_user) + " 0640", owner_mode(path));
    } else {
        EXPECT_TRUE(app_passes(
            home.path, {}, [&] { ASSERT_NO_FATAL_FAILURE(move_as_root(path)); }, before_init));
        EXPECT_FALSE(exists_lstat(path));
        EXPECT_EQ(std::to_string(second_user) + ":" + std::to_string(second_user) + " 0600",
                  owner_mode(home.kavex_dir() + "/quarantine/threat.bin"));
    }
}

INSTANTIATE_TEST_SUITE_P(Table, RootsRecordsRoom, ::testing::ValuesIn(rooms),
                         [](const ::testing::TestParamInfo<room_row_t>& info) { return std::string(info.param.name); });

// An action record a process of the person's wrote: root's unfinished remove
// of a harmless file of theirs, naming the folder of another user's where
// that user has a file at a private-looking name, with that file's identity.
// The next start asks root to finish it; root has no record of it, refuses,
// and the other user's file stays; the record goes.
TEST(RootTrust, AnActionRecordThePersonWroteNeverHasRootRemoveAnotherUsersFile) {
    user_engine_home_t home({});
    const std::string harmless = home.top.path() + "/mine/harmless.txt";
    kavex_test::actions_fixture_t::make_dir(home.top.path() + "/mine", kavex_test::other_uid, 0755);
    kavex_test::actions_fixture_t::make_file(harmless, "harmless\n", kavex_test::other_uid, 0644);
    const std::string others = home.top.path() + "/others";
    kavex_test::actions_fixture_t::make_dir(others, second_user, 0755);
    const std::string private_looking = others + "/.kavex-pel.AbCdEfGhIjKl";
    kavex_test::actions_fixture_t::make_file(private_looking, "the other user's\n", second_user, 0600);

    pel_actions::action_record_t record;
    record.as_root = true;
    record.result =
        pel::file_result_t(harmless, pel::file_result_t::src_scanner, harmless + " infected with Test.Kavex.Virus\n", 1,
                           kavex::ipc::action_status_nothing);
    record.request.kind = fileact::act_kind_t::remove;
    record.request.path = others + "/threat.bin";
    record.request.judged = *pel::file_identity_t::of(private_looking);
    record.request.owner = fileact::file_owner_t{second_user, second_user};
    record.roots = "aside .kavex-pel.AbCdEfGhIjKl\n";
    const std::string actions = home.kavex_dir() + "/tmp/actions";
    ::mkdir((home.kavex_dir() + "/tmp").c_str(), 0700);
    ::mkdir(actions.c_str(), 0700);
    std::ofstream(actions + "/action.AbCdEfGhIjKl") << pel_actions::action_record_text(record);

    kavex_test::su_stand_ins_t front_ends({"xterm"});
    front_ends.put_before_system_path_for_any_user();
    kavex_test::su_root_bridge_t root;
    EXPECT_TRUE(app_passes(
        home.path, {},
        [&] {
            ASSERT_TRUE(answer_root());
            ASSERT_TRUE(run_until([&] {
                for (const std::string& line : journal_lines_naming(harmless))
                    if (line.find(unrecorded) != std::string::npos)
                        return true;
                return false;
            })) << ::testing::PrintToString(journal_lines_naming(harmless));
            ASSERT_TRUE(queue_drained());
        },
        as_the_person_with(home, root)));
    EXPECT_EQ("the other user's\n", read_file(private_looking));
    EXPECT_EQ("harmless\n", read_file(harmless));
    EXPECT_TRUE(kavex_test::names_in(actions).empty());
}

} // namespace
