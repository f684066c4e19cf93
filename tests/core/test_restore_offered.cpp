// Every kind of Quarantine entry in the running program as an ordinary user,
// beside a second user and root, with root's program reached through a root
// front end (xterm running su) that records each time root is asked: the
// person's own file (also of a group they are not in), another user's and
// root's moved to the Quarantine; the
// backup of a Delete of the person's own file in a folder they cannot
// write, of another user's readable and unreadable file and of root's file;
// the backup of a Cure of another user's, root's and the person's own file
// in a folder they cannot write (its cured file since taken away by the
// folder's owner). Each goes back by Restore and by Restore To a folder of
// the person's, the Quarantine on the home's file system or on another one:
// either it is done (through root where the person cannot, its owner,
// group, mode and content as they were), or it is told at once and root is
// not asked. A Move or a Delete with backups of another user's or root's
// file, the Quarantine on another file system, is told before root is
// asked, and the file stays at its place as it was.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "app_child.h"
#include "as_the_person.h"
#include "base/chooser_user.h"
#include "base/component.h"
#include "base/folder_names.h"
#include "base/pel_system.h"
#include "base/su_stand_ins.h"
#include "base/temp_dir.h"
#include "conf/pel_conf.h"
#include "quarantined.h"
#include "result_lists.h"
#include "root_and_quarantine_rows.h"
#include "scanner/pel_scanner.h"
#include "tree_rows.h"
#include "user_engine_home.h"

namespace {

using namespace app_test;
using pel_test::read_file;

constexpr uid_t second_user = 65533;
// A group the person is not in.
constexpr gid_t other_group = 65532;
const std::string content = "head KAVEX-TEST-INFECTED tail\n";

// Whose file it is, where it lies and what is done to it.
enum class kind_t {
    own_move,
    // The person's own file of a group they are not in, in their folder.
    own_group_move,
    others_move,
    roots_move,
    // The person's own file in root's folder.
    own_delete,
    others_readable_delete,
    others_unreadable_delete,
    roots_delete,
    others_cure,
    roots_cure,
    // The person's own file in root's folder.
    own_cure,
};

// How an entry goes back.
enum class way_t {
    // By the person alone; root is not asked.
    person,
    // Through root, whose question is answered.
    root,
    // Told at once; root is not asked, and the entry stays.
    told,
};

struct back_t {
    way_t way;
    // The journal's lines naming the entry from the Restore on: "<place>"
    // for the file's place, "<folder>" for the folder of Restore To.
    std::vector<std::string> said;
    // Owner, group and mode of the file where it went back.
    std::string owner_mode;
};

struct row_t {
    const char* name;
    kind_t kind;
    // The Quarantine is on another file system than the home.
    bool across;
    // The action is told at once, root not asked, and nothing goes into the
    // Quarantine: the line's end after "cannot ... <place> - ".
    std::string refused;
    back_t restore;
    back_t restore_to;
};

std::ostream& operator<<(std::ostream& out, const row_t& row) { return out << row.name; }

const std::string persons = "65534:65534";
const std::string others = "65533:65533";
const std::string roots = "0:0";
const std::string restored = "a.bin restored to <place>";
const std::string restored_to = "b.bin restored to <folder>/b.bin.";
const back_t persons_restore{way_t::person, {restored}, persons + " 0640"};
const back_t persons_restore_to{way_t::person, {restored_to}, persons + " 0640"};
const back_t only_its_place{
    way_t::told,
    {"cannot restore b.bin - is another user's file, which goes back only to the place it was taken from"},
    ""};
const back_t persons_copy{way_t::told,
                          {"cannot restore a.bin - is your own copy of another user's file, which cannot go back to "
                           "its place as theirs: Restore To puts it in a folder of yours, as your own file"},
                          ""};
const back_t persons_copy_to{way_t::person,
                             {restored_to,
                              "<folder>/b.bin - its owner and group are not given back: it is your own "
                              "copy of another user's file, and stays yours"},
                             persons + " 0644"};
const std::string apart_move =
    "it is another user's file, and the Quarantine is on another file system than the "
    "folder root would put it in, <tmp>, so it could not be stored: the file stays where "
    "it is";
const std::string apart_backup =
    "it is another user's file, and the Quarantine is on another file system than the "
    "folder root would put its backup in, <tmp>, so the backup could not be kept: the "
    "file stays where it is";

const std::vector<row_t> table = {
    {"own_move", kind_t::own_move, false, "", persons_restore, persons_restore_to},
    {"others_move", kind_t::others_move, false, "", {way_t::root, {restored}, others + " 0640"}, only_its_place},
    {"roots_move", kind_t::roots_move, false, "", {way_t::root, {restored}, roots + " 0640"}, only_its_place},
    {"own_delete_in_roots_folder",
     kind_t::own_delete,
     false,
     "",
     {way_t::root, {restored}, persons + " 0640"},
     persons_restore_to},
    {"others_readable_delete",
     kind_t::others_readable_delete,
     false,
     "",
     {way_t::root, {restored}, others + " 0644"},
     only_its_place},
    {"others_unreadable_delete",
     kind_t::others_unreadable_delete,
     false,
     "",
     {way_t::root, {restored}, others + " 0640"},
     only_its_place},
    {"roots_delete", kind_t::roots_delete, false, "", {way_t::root, {restored}, roots + " 0644"}, only_its_place},
    {"others_cure", kind_t::others_cure, false, "", persons_copy, persons_copy_to},
    {"roots_cure", kind_t::roots_cure, false, "", persons_copy, persons_copy_to},
    {"own_cure_in_roots_folder",
     kind_t::own_cure,
     false,
     "",
     {way_t::told,
      {"cannot restore a.bin - only root may put it back in <dir>, a folder you cannot write, and nothing shows that "
       "root took it from there: Restore To puts it in a folder of yours"},
      ""},
     {way_t::person, {restored_to}, persons + " 0644"}},
    {"own_group_move",
     kind_t::own_group_move,
     false,
     "",
     {way_t::person, {restored}, "65534:65532 0640"},
     {way_t::person, {restored_to}, "65534:65532 0640"}},
    {"own_move_across", kind_t::own_move, true, "", persons_restore, persons_restore_to},
    // Copied across, the file can no longer have the group.
    {"own_group_move_across",
     kind_t::own_group_move,
     true,
     "",
     {way_t::person,
      {restored,
       "<place> - its group is not given back: only root may give it, and only to a file root took into "
       "the Quarantine itself"},
      persons + " 0640"},
     {way_t::person,
      {restored_to,
       "<folder>/b.bin - its owner and group are not given back: only a file restored to its own place "
       "gets them"},
      persons + " 0640"}},
    {"others_move_across", kind_t::others_move, true, apart_move, {}, {}},
    {"roots_move_across", kind_t::roots_move, true, apart_move, {}, {}},
    {"own_delete_in_roots_folder_across",
     kind_t::own_delete,
     true,
     "",
     {way_t::root, {restored}, persons + " 0640"},
     persons_restore_to},
    {"others_readable_delete_across", kind_t::others_readable_delete, true, apart_backup, {}, {}},
    {"others_unreadable_delete_across", kind_t::others_unreadable_delete, true, apart_backup, {}, {}},
    {"roots_delete_across", kind_t::roots_delete, true, apart_backup, {}, {}},
    {"others_cure_across", kind_t::others_cure, true, "", persons_copy, persons_copy_to},
    {"roots_cure_across", kind_t::roots_cure, true, "", persons_copy, persons_copy_to},
};

bool moves(kind_t k) {
    return k == kind_t::own_move || k == kind_t::own_group_move || k == kind_t::others_move || k == kind_t::roots_move;
}

bool cures(kind_t k) { return k == kind_t::others_cure || k == kind_t::roots_cure || k == kind_t::own_cure; }

uid_t owner_of(kind_t k) {
    switch (k) {
    case kind_t::own_move:
    case kind_t::own_group_move:
    case kind_t::own_delete:
    case kind_t::own_cure:
        return kavex_test::other_uid;
    case kind_t::others_move:
    case kind_t::others_readable_delete:
    case kind_t::others_unreadable_delete:
    case kind_t::others_cure:
        return second_user;
    case kind_t::roots_move:
    case kind_t::roots_delete:
    case kind_t::roots_cure:
        break;
    }
    return 0;
}

// Readable by the person only where it is theirs, or where a Delete or a
// Cure of a readable file is the point.
mode_t mode_of(kind_t k) {
    return moves(k) || k == kind_t::own_delete || k == kind_t::others_unreadable_delete ? 0640 : 0644;
}

std::string owner_mode(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0)
        return "<none>";
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
    return std::to_string(st.st_uid) + ":" + std::to_string(st.st_gid) + " " + mode;
}

std::string filled(std::string text, const std::vector<std::pair<std::string, std::string>>& marks) {
    for (const auto& mark : marks)
        for (std::string::size_type at; (at = text.find(mark.first)) != std::string::npos;)
            text.replace(at, mark.first.size(), mark.second);
    return text;
}

std::vector<std::string> said_since(const std::string& name, std::size_t before) {
    const std::vector<std::string> said = journal_lines_naming(name);
    return std::vector<std::string>(said.begin() + static_cast<long>(std::min(before, said.size())), said.end());
}

// How many times root was asked: the root front end (the terminal, which
// runs su in its turn) started.
std::size_t asked(const kavex_test::su_stand_ins_t& front_ends) {
    const std::vector<kavex_test::stand_in_call_t> calls = front_ends.calls();
    return static_cast<std::size_t>(std::count_if(
        calls.begin(), calls.end(), [](const kavex_test::stand_in_call_t& c) { return c.name == "xterm"; }));
}

class RestoreOffered : public ::testing::TestWithParam<row_t> {};

TEST_P(RestoreOffered, IsDoneThroughRootAsItWasOrToldAtOnceWithoutAskingRoot) {
    const row_t& row = GetParam();
    user_engine_home_t home({});
    const std::string top = home.top.path();
    const auto make_dir = kavex_test::actions_fixture_t::make_dir;
    temp_dir_t other_disk("/dev/shm");
    if (row.across) {
        ::chmod(other_disk.path().c_str(), 0755);
        const std::string real = other_disk.path() + "/quarantine";
        make_dir(real, kavex_test::other_uid, 0700);
        ASSERT_EQ(0, ::symlink(real.c_str(), (home.kavex_dir() + "/quarantine").c_str()));
        struct stat a, b;
        ASSERT_EQ(0, ::stat(real.c_str(), &a));
        ASSERT_EQ(0, ::stat(home.path.c_str(), &b));
        ASSERT_NE(a.st_dev, b.st_dev) << "the Quarantine is on the home's file system";
    }
    make_dir(top + "/mine", kavex_test::other_uid, 0755);
    make_dir(top + "/others", second_user, 0755);
    make_dir(top + "/roots", 0, 0755);
    const std::string elsewhere = top + "/elsewhere";
    make_dir(elsewhere, kavex_test::other_uid, 0755);
    const std::string folder = top + (owner_of(row.kind) == second_user             ? "/others"
                                      : owner_of(row.kind) == 0 || !moves(row.kind) ? "/roots"
                                                                                    : "/mine");
    const std::string a = folder + "/a.bin";
    const std::string b = folder + "/b.bin";
    for (const std::string& path : {a, b}) {
        kavex_test::actions_fixture_t::make_file(path, content, owner_of(row.kind), mode_of(row.kind));
        if (row.kind == kind_t::own_group_move) {
            ASSERT_EQ(0, ::chown(path.c_str(), kavex_test::other_uid, other_group));
        }
    }
    const std::string as_made = owner_mode(a);
    const char* item = moves(row.kind)   ? "popup_menuitem_quarantine"
                       : cures(row.kind) ? "popup_menuitem_cure"
                                         : "popup_menuitem_delete";
    const char* done = moves(row.kind) ? "moved" : cures(row.kind) ? "cured" : "removed";
    // Root acts where the person cannot: on every file but their own in
    // their own folder.
    const bool roots_action = folder != top + "/mine";

    kavex_test::su_stand_ins_t front_ends({"xterm"});
    front_ends.put_before_system_path_for_any_user();
    kavex_test::su_root_bridge_t root;
    const std::vector<std::pair<std::string, std::string>> marks = {
        {"<place>", a}, {"<folder>", elsewhere}, {"<dir>", folder}, {"<tmp>", home.kavex_dir() + "/tmp"}};

    EXPECT_TRUE(app_passes(
        home.path, {},
        [&] {
            ASSERT_TRUE(run_until([] { return pel::pel_scanner->enabled(); }));
            pel::pel_main()->conf()->QuarantineKeep = true;
            for (const std::string& path : {a, b})
                pel::pel_scanner->result_report(path, {path + " infected with Test.Kavex.Virus"}, false,
                                                pel::scanned_file_t{pel::file_identity_t::of(path)});
            ASSERT_TRUE(queue_drained());

            if (!row.refused.empty()) {
                const std::size_t before = journal_lines_naming(a).size();
                ASSERT_TRUE(select_only(a));
                gtk_menu_item_activate(GTK_MENU_ITEM(page(item)));
                ASSERT_TRUE(run_until([&] { return said_since(a, before).size() > 0; }));
                ASSERT_TRUE(queue_drained());
                EXPECT_FALSE(visible(widget("su_dialog"))) << "root is asked";
                const std::string cannot = moves(row.kind) ? "cannot move file " : "cannot remove ";
                EXPECT_EQ(std::vector<std::string>{cannot + a + " - " + filled(row.refused, marks)},
                          said_since(a, before));
                return;
            }
            for (const std::string& path : {a, b}) {
                ASSERT_TRUE(select_only(path));
                gtk_menu_item_activate(GTK_MENU_ITEM(page(item)));
                if (roots_action) {
                    ASSERT_TRUE(answer_root());
                }
                ASSERT_TRUE(run_until([&] { return action_of(list_rows("Results"), path) == done; }))
                    << ::testing::PrintToString(journal_lines_naming(path));
                ASSERT_TRUE(queue_drained());
            }
            // The cured file's owner takes it away: nothing is in the way of
            // the backup's Restore.
            if (cures(row.kind)) {
                ASSERT_EQ(0, root.run({"/bin/rm", "-f", a}));
            }
            pel::pel_main()->switch_component("Quarantine");

            // Restore of a.bin's entry.
            std::size_t before = journal_lines_naming("a.bin").size();
            std::size_t roots_before = asked(front_ends);
            ASSERT_TRUE(run_until([] { return select_stored("a.bin"); }));
            gtk_menu_item_activate(GTK_MENU_ITEM(quarantine_page("restore_menuitem")));
            if (row.restore.way == way_t::root) {
                ASSERT_TRUE(answer_root());
            }
            ASSERT_TRUE(run_until([&] { return said_since("a.bin", before).size() >= row.restore.said.size(); }));
            ASSERT_TRUE(queue_drained());
            EXPECT_FALSE(visible(widget("su_dialog"))) << "root is asked";
            EXPECT_EQ(roots_before + (row.restore.way == way_t::root ? 1 : 0), asked(front_ends));
            std::vector<std::string> expected;
            for (const std::string& line : row.restore.said)
                expected.push_back(filled(line, marks));
            EXPECT_EQ(expected, said_since("a.bin", before));
            // For a look at a line told at once: KAVEX_TEST_SHOT names the
            // picture.
            if (const char* shot = std::getenv("KAVEX_TEST_SHOT")) {
                pel::pel_main()->switch_component("Journal");
                const time_t painted = time(nullptr) + 2;
                run_until([&] { return time(nullptr) > painted; });
                pel::pel_system("import", {"import", "-window", "root", shot});
                pel::pel_main()->switch_component("Quarantine");
            }

            // Restore To of b.bin's entry, into a folder of the person's.
            before = journal_lines_naming("b.bin").size();
            roots_before = asked(front_ends);
            ASSERT_TRUE(run_until([] { return select_stored("b.bin"); }));
            chooser_user_t chooser;
            // Once the chooser has listed the folder it opened at: a folder
            // given before may be lost.
            chooser.prepare = [&](GtkFileChooser* c) {
                shown_folder(c);
                gtk_file_chooser_set_current_folder(c, elsewhere.c_str());
            };
            chooser.ready = [&](GtkFileChooser* c) { return filename_is(c, elsewhere); };
            chooser.answer = [](GtkDialog* d) { gtk_dialog_response(d, GTK_RESPONSE_ACCEPT); };
            chooser.expect_dialog();
            gtk_menu_item_activate(GTK_MENU_ITEM(quarantine_page("restore_to_menuitem")));
            ASSERT_TRUE(run_until([&] { return said_since("b.bin", before).size() >= row.restore_to.said.size(); }));
            ASSERT_TRUE(queue_drained());
            EXPECT_FALSE(visible(widget("su_dialog"))) << "root is asked";
            EXPECT_EQ(roots_before, asked(front_ends));
            expected.clear();
            for (const std::string& line : row.restore_to.said)
                expected.push_back(filled(line, marks));
            EXPECT_EQ(expected, said_since("b.bin", before));
        },
        [&] {
            setenv("SU_STAND_IN_ROOT", root.dir().c_str(), 1);
            give_to_user(home.path);
            become_the_person(home.path);
        }));

    const std::vector<std::string> stored = quarantined(home.path);
    const auto entries = [&stored](const std::string& path) { return std::count(stored.begin(), stored.end(), path); };
    if (!row.refused.empty()) {
        // Untouched, and nothing of it in the person's folders.
        for (const std::string& path : {a, b}) {
            EXPECT_EQ(content, read_file(path)) << path;
            EXPECT_EQ(as_made, owner_mode(path)) << path;
            EXPECT_EQ(0, entries(path)) << path;
        }
        for (const std::string& name : kavex_test::names_in(home.kavex_dir() + "/tmp"))
            EXPECT_NE(0u, name.rfind("kavex-pel", 0)) << name;
        return;
    }
    const bool a_back = row.restore.way != way_t::told;
    EXPECT_EQ(a_back ? content : "", read_file(a));
    EXPECT_EQ(a_back ? row.restore.owner_mode : "<none>", owner_mode(a));
    EXPECT_EQ(a_back ? 0 : 1, entries(a));
    const std::string b_to = elsewhere + "/b.bin";
    const bool b_back = row.restore_to.way != way_t::told;
    EXPECT_EQ(b_back ? content : "", read_file(b_to));
    EXPECT_EQ(b_back ? row.restore_to.owner_mode : "<none>", owner_mode(b_to));
    EXPECT_EQ(b_back ? 0 : 1, entries(b));
}

// The person's own file of a group they are not in, which root took from
// root's folder; the folder is the person's to write since. Restore puts it
// back by the person's hand, and root, asked only for what only it may give
// the person's own file, gives back its group.
TEST(RestoreOffered, ThePersonsFileRootTookGetsItsGroupBackFromRoot) {
    user_engine_home_t home({});
    const std::string folder = home.top.path() + "/roots";
    kavex_test::actions_fixture_t::make_dir(folder, 0, 0755);
    const std::string path = folder + "/a.bin";
    kavex_test::actions_fixture_t::make_file(path, content, kavex_test::other_uid, 0640);
    ASSERT_EQ(0, ::chown(path.c_str(), kavex_test::other_uid, other_group));
    kavex_test::su_stand_ins_t front_ends({"xterm"});
    front_ends.put_before_system_path_for_any_user();
    kavex_test::su_root_bridge_t root;
    EXPECT_TRUE(app_passes(
        home.path, {},
        [&] {
            ASSERT_NO_FATAL_FAILURE(move_as_root(path));
            ASSERT_EQ(0, root.run({"/bin/chmod", "0777", folder}));
            pel::pel_main()->switch_component("Quarantine");
            const std::size_t before = journal_lines_naming("a.bin").size();
            ASSERT_TRUE(run_until([] { return select_stored("a.bin"); }));
            gtk_menu_item_activate(GTK_MENU_ITEM(quarantine_page("restore_menuitem")));
            ASSERT_TRUE(answer_root());
            ASSERT_TRUE(run_until([&] { return said_since("a.bin", before).size() >= 2; }));
            ASSERT_TRUE(queue_drained());
            EXPECT_EQ(
                (std::vector<std::string>{"a.bin restored to " + path, path + " - its owner and group are given back"}),
                said_since("a.bin", before));
        },
        [&] {
            setenv("SU_STAND_IN_ROOT", root.dir().c_str(), 1);
            give_to_user(home.path);
            become_the_person(home.path);
        }));
    EXPECT_EQ(content, read_file(path));
    EXPECT_EQ("65534:65532 0640", owner_mode(path));
    EXPECT_TRUE(quarantined(home.path).empty());
}

INSTANTIATE_TEST_SUITE_P(Table, RestoreOffered, ::testing::ValuesIn(table),
                         [](const ::testing::TestParamInfo<row_t>& info) { return std::string(info.param.name); });

} // namespace
