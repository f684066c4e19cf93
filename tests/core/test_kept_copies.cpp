// A copy of the person's file that the Quarantine could not take (a folder
// of another user's in its place, or a file) stays where the journal says,
// in the running program as an ordinary user: the backup of a Delete and of
// a Cure, and the file a Move took out of its folder. Two starts later it is
// still there and still named, nothing swept; once the Quarantine can be
// written again, the next start stores each as an entry with its content,
// says so, and leaves nothing behind. The same with the program ended at a
// step of the action or of the keep: the start after settles the action and
// says once where the copy is.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "app_child.h"
#include "as_the_person.h"
#include "base/folder_names.h"
#include "base/store_soon.h"
#include "conf/pel_conf.h"
#include "fileact/step_hook.h"
#include "quarantine/quarantine.h"
#include "result_lists.h"
#include "scanner/pel_scanner.h"
#include "user_engine_home.h"

namespace {

using namespace app_test;
using kavex_test::names_in;
using pel_test::read_file;

const std::string content = "head KAVEX-TEST-INFECTED tail\n";

// What keeps the Quarantine from taking a file, put in place by root once the
// home is the person's, and taken away again.
struct cause_t {
    const char* name;
    std::function<void(const std::string&quarantine)> put, take_away;
};

std::ostream& operator<<(std::ostream& out, const cause_t& c) { return out << c.name; }

const std::vector<cause_t> causes = {
    {"a_folder_of_another_user",
     [](const std::string& q) {
         std::filesystem::remove_all(q);
         ASSERT_EQ(0, ::mkdir(q.c_str(), 0755));
     },
     [](const std::string& q) { ASSERT_EQ(0, ::rmdir(q.c_str())); }},
    {"a_file_in_its_place",
     [](const std::string& q) {
         std::filesystem::remove_all(q);
         std::ofstream(q) << "not a folder\n";
         ASSERT_EQ(0, ::chown(q.c_str(), other_uid, other_uid));
     },
     [](const std::string& q) { ASSERT_EQ(0, ::unlink(q.c_str())); }},
};

// An action on a file of its own, and the journal's lines that say where
// its copy is ("<place>"): the live end's, and each start's that still
// cannot store it, alike; and the line of the start that stores it.
struct action_t {
    const char* file;
    const char* item;
    const char* left_head;
    const char* left_tail;
    const char* stored;
};

const std::vector<action_t> actions = {
    {"deleted.bin", "popup_menuitem_delete", "cannot keep a backup of <path> - ", " - the copy is left at <place>",
     "<path> - the copy left at <place> is in the Quarantine now"},
    {"cured.bin", "popup_menuitem_cure", "cannot keep a backup of <path> - ", " - the copy is left at <place>",
     "<path> - the copy left at <place> is in the Quarantine now"},
    {"moved.bin", "popup_menuitem_quarantine", "cannot move file <path> - ", " - the file is left at <place>",
     "<path> - the file left at <place> is in the Quarantine now"},
};

std::string with(std::string text, const std::string& path, const std::string& place) {
    text = with_path(text, path);
    const std::string::size_type at = text.find("<place>");
    return at == std::string::npos ? text : text.substr(0, at) + place + text.substr(at + 7);
}

bool ends_with(const std::string& text, const std::string& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// Where the journal's first line naming the file and the words says its
// copy is: the place after the words; "" when no line says it.
std::string told_place(const action_t& a, const std::string& path) {
    const std::string words = with(a.left_tail, path, "");
    for (const auto& m : pel::journal()->get_messages()) {
        const std::string::size_type at = m.text.rfind(words);
        if (at != std::string::npos &&
            (m.text.find(path) != std::string::npos || ends_with(m.text, "/" + std::string(a.file))))
            return m.text.substr(at + words.size());
    }
    return "";
}

int lines_left_at(const action_t& a, const std::string& path, const std::string& place) {
    int n = 0;
    for (const auto& m : pel::journal()->get_messages())
        n += m.text.rfind(with_path(a.left_head, path), 0) == 0 && ends_with(m.text, with(a.left_tail, path, place));
    return n;
}

// In the program's first run, started by root: the files are threats on the
// scan page, backups are wanted, the home and the files become the person's,
// the Quarantine is kept from taking anything, and the program goes on as
// the person.
void become_the_person_with_threats(const user_engine_home_t& home, const std::string& folder,
                                    const std::vector<std::string>& paths, const cause_t& cause) {
    ASSERT_TRUE(run_until([] { return pel::pel_scanner->enabled(); }));
    pel::pel_main()->conf()->QuarantineKeep = true;
    for (const std::string& path : paths)
        pel::pel_scanner->result_report(path, {path + " infected with Test.Kavex.Virus"}, false,
                                        pel::scanned_file_t{pel::file_identity_t::of(path)});
    ASSERT_TRUE(queue_drained());
    ASSERT_TRUE(run_until([] { return pel::store_soon_t::all_stored(); }));
    give_to_user(home.path);
    give_to_user(folder);
    cause.put(home.kavex_dir() + "/quarantine");
    ASSERT_EQ(0, setgid(other_uid));
    ASSERT_EQ(0, setuid(other_uid));
}

// Each file is an entry of the Quarantine with its content, and nothing is
// left behind: no copy, no record, no folder of a move.
void expect_stored_and_nothing_left(const user_engine_home_t& home, const std::vector<std::string>& paths,
                                    const std::vector<std::string>& places) {
    pel::quarantine_t store(home.kavex_dir() + "/quarantine", static_cast<uint32_t>(-1), static_cast<uint32_t>(-1),
                            static_cast<uint32_t>(-1));
    std::vector<std::string> stored;
    for (const auto& entry : store.get_file_list()) {
        stored.push_back(entry->status.original_name);
        EXPECT_EQ(content, read_file(entry->current_path)) << entry->status.original_name;
    }
    std::sort(stored.begin(), stored.end());
    std::vector<std::string> expected = paths;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(expected, stored);
    for (const std::string& place : places)
        EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(place))) << place;
    const std::string tmp = home.kavex_dir() + "/tmp";
    for (const std::string& name : names_in(tmp)) {
        EXPECT_NE("kept", name);
        EXPECT_NE("actions", name);
        EXPECT_NE(0u, name.rfind("kavex-pel", 0)) << tmp << "/" << name;
    }
}

class KeptCopies : public ::testing::TestWithParam<cause_t> {};

TEST_P(KeptCopies, StayWhereTheJournalSaysUntilTheQuarantineTakesThem) {
    const cause_t& cause = GetParam();
    user_engine_home_t home({});
    const std::string folder = home.top.path() + "/mine";
    ASSERT_EQ(0, ::mkdir(folder.c_str(), 0755));
    std::vector<std::string> paths;
    for (const action_t& a : actions) {
        paths.push_back(folder + "/" + a.file);
        std::ofstream(paths.back()) << content;
    }
    const std::string quarantine = home.kavex_dir() + "/quarantine";
    // Where the live end said each copy is, handed from the program's run to
    // the test.
    const std::string places_file = home.path + "/places";

    EXPECT_TRUE(app_passes(home.path, {}, [&] {
        become_the_person_with_threats(home, folder, paths, cause);
        if (::testing::Test::HasFatalFailure())
            return;
        std::ofstream places(places_file);
        for (std::size_t i = 0; i < actions.size(); ++i) {
            SCOPED_TRACE(actions[i].file);
            ASSERT_TRUE(select_only(paths[i])) << "no row " << paths[i];
            gtk_menu_item_activate(GTK_MENU_ITEM(page(actions[i].item)));
            ASSERT_TRUE(run_until([&] { return !told_place(actions[i], paths[i]).empty(); }))
                << ::testing::PrintToString(journal_lines_naming(actions[i].file));
            const std::string place = told_place(actions[i], paths[i]);
            EXPECT_EQ(content, read_file(place));
            places << place << "\n";
        }
        // The lines are in the journal's file before the program ends.
        ASSERT_TRUE(run_until([] { return pel::store_soon_t::all_stored(); }));
    }));
    std::vector<std::string> places;
    {
        std::ifstream in(places_file);
        for (std::string line; std::getline(in, line);)
            places.push_back(line);
    }
    ASSERT_EQ(actions.size(), places.size());

    // Two starts: each copy is where the journal said, and each start says
    // so again.
    for (int start = 1; start <= 2; ++start) {
        SCOPED_TRACE("start " + std::to_string(start));
        EXPECT_TRUE(app_passes(
            home.path, {},
            [&] {
                ASSERT_TRUE(queue_drained());
                for (std::size_t i = 0; i < actions.size(); ++i) {
                    SCOPED_TRACE(actions[i].file);
                    EXPECT_EQ(1 + start, lines_left_at(actions[i], paths[i], places[i]))
                        << ::testing::PrintToString(journal_lines_naming(actions[i].file));
                }
            },
            [&] { become_the_person(home.path); }));
        for (const std::string& place : places)
            EXPECT_EQ(content, read_file(place)) << place;
    }

    cause.take_away(quarantine);
    EXPECT_TRUE(app_passes(
        home.path, {},
        [&] {
            ASSERT_TRUE(queue_drained());
            for (std::size_t i = 0; i < actions.size(); ++i) {
                SCOPED_TRACE(actions[i].file);
                const std::vector<std::string> said = journal_lines_naming(actions[i].file);
                EXPECT_EQ(1, std::count(said.begin(), said.end(), with(actions[i].stored, paths[i], places[i])))
                    << ::testing::PrintToString(said);
                EXPECT_EQ(3, lines_left_at(actions[i], paths[i], places[i]));
            }
        },
        [&] { become_the_person(home.path); }));
    expect_stored_and_nothing_left(home, paths, places);
}

INSTANTIATE_TEST_SUITE_P(Causes, KeptCopies, ::testing::ValuesIn(causes),
                         [](const ::testing::TestParamInfo<cause_t>& info) { return std::string(info.param.name); });

// The program ended at a step of an action whose copy the Quarantine cannot
// take: at the next start the copy is where one journal line says, once the
// action's end is settled; at the start after, with the Quarantine
// writable, it is stored.
struct cut_t {
    const char* name;
    // The action, of the table above.
    std::size_t action;
    const char* step;
};

std::ostream& operator<<(std::ostream& out, const cut_t& c) { return out << c.name; }

const std::vector<cut_t> cuts = {
    // The start's settling of the action keeps the copy.
    {"delete_ended_once_done", 0, "done"},
    {"move_ended_with_the_file_moved_out", 2, "moved"},
    // The keep itself cut off: before the backup is in its folder, and
    // before the end is told.
    {"delete_ended_with_its_copy_recorded", 0, "kept copy recorded"},
    {"delete_ended_with_its_copy_kept", 0, "copy kept"},
};

class KeptCopiesCutOff : public ::testing::TestWithParam<cut_t> {};

TEST_P(KeptCopiesCutOff, TheNextStartSaysWhereTheCopyIsAndTheOneAfterStoresIt) {
    const cut_t& cut = GetParam();
    const action_t& a = actions[cut.action];
    const cause_t& cause = causes[0];
    user_engine_home_t home({});
    const std::string folder = home.top.path() + "/mine";
    ASSERT_EQ(0, ::mkdir(folder.c_str(), 0755));
    const std::string path = folder + "/" + a.file;
    std::ofstream(path) << content;
    const std::string place_file = home.path + "/place";

    const int first = run_app(home.path, {}, [&] {
        become_the_person_with_threats(home, folder, {path}, cause);
        if (::testing::Test::HasFatalFailure())
            return;
        const std::string step = cut.step;
        fileact::set_step_hook([step](const char* reached) {
            if (step == reached)
                ::kill(::getpid(), SIGKILL);
        });
        ASSERT_TRUE(select_only(path)) << "no row " << path;
        gtk_menu_item_activate(GTK_MENU_ITEM(page(a.item)));
        run_until([] { return false; });
        ADD_FAILURE() << "the program did not end at " << step;
    });
    ASSERT_TRUE(WIFSIGNALED(first) && WTERMSIG(first) == SIGKILL) << "wait status " << first;

    EXPECT_TRUE(app_passes(
        home.path, {},
        [&] {
            ASSERT_TRUE(queue_drained());
            const std::vector<std::string> said = journal_lines_naming(a.file);
            const std::string place = told_place(a, path);
            ASSERT_FALSE(place.empty()) << ::testing::PrintToString(said);
            EXPECT_EQ(1, lines_left_at(a, path, place)) << ::testing::PrintToString(said);
            EXPECT_EQ(content, read_file(place));
            if (cut.action == 0) {
                EXPECT_EQ(1, std::count(said.begin(), said.end(), path + " - removed"))
                    << ::testing::PrintToString(said);
            }
            std::ofstream(place_file) << place;
        },
        [&] { become_the_person(home.path); }));
    const std::string place = read_file(place_file);
    EXPECT_EQ(content, read_file(place));

    cause.take_away(home.kavex_dir() + "/quarantine");
    EXPECT_TRUE(app_passes(
        home.path, {},
        [&] {
            ASSERT_TRUE(queue_drained());
            const std::vector<std::string> said = journal_lines_naming(a.file);
            EXPECT_EQ(1, std::count(said.begin(), said.end(), with(a.stored, path, place)))
                << ::testing::PrintToString(said);
        },
        [&] { become_the_person(home.path); }));
    expect_stored_and_nothing_left(home, {path}, {place});
}

INSTANTIATE_TEST_SUITE_P(Steps, KeptCopiesCutOff, ::testing::ValuesIn(cuts),
                         [](const ::testing::TestParamInfo<cut_t>& info) { return std::string(info.param.name); });

} // namespace
