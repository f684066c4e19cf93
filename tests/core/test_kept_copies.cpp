// A copy of the person's file that the Quarantine could not take (a folder
// of another user's in its place, or a file) stays where the journal says,
// in the running program as an ordinary user: the backup of a Delete and of
// a Cure, and the file a Move took out of its folder. Two starts later it is
// still there and still named, nothing swept; once the Quarantine can be
// written again, the next start stores each as an entry with its content,
// says so, and leaves nothing behind. The same where the folder of kept
// copies cannot take it either (a file or another user's folder at "kept",
// ~/.kavex full at a step of the action): the copy stays where the action
// left it, on the action's record. The same with the program ended at a
// step of the action or of the keep: the start after settles the action and
// says once where the copy is. And a record of a kept copy that leads out
// of the program's folders (a link, another user's file) moves nothing at
// a start, and the Quarantine page's clean-up of old backups deletes
// nothing of it.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app_child.h"
#include "as_the_person.h"
#include "base/component.h"
#include "base/folder_names.h"
#include "base/store_soon.h"
#include "conf/pel_conf.h"
#include "fileact/step_hook.h"
#include "quarantine/quarantine.h"
#include "result_lists.h"
#include "scanner/pel_scanner.h"
#include "small_file_system.h"
#include "threats/kept_copy_record.h"
#include "tree_rows.h"
#include "user_engine_home.h"

namespace {

using namespace app_test;
using kavex_test::names_in;
using pel_test::read_file;

const std::string content = "head KAVEX-TEST-INFECTED tail\n";

// What keeps the Quarantine (and "kept") from taking a file, put in place by
// root in ~/.kavex once the home is the person's, and taken away again.
struct cause_t {
    const char* name;
    std::function<void(const std::string&kavex)> put, take_away;
};

std::ostream& operator<<(std::ostream& out, const cause_t& c) { return out << c.name; }

void quarantine_of_another_user(const std::string& kavex) {
    const std::string q = kavex + "/quarantine";
    std::filesystem::remove_all(q);
    ASSERT_EQ(0, ::mkdir(q.c_str(), 0755));
}

void quarantine_back(const std::string& kavex) { ASSERT_EQ(0, ::rmdir((kavex + "/quarantine").c_str())); }

std::string kept_of(const std::string& kavex) { return kavex + "/tmp/kept"; }

const std::vector<cause_t> causes = {
    {"a_folder_of_another_user", quarantine_of_another_user, quarantine_back},
    {"a_file_in_its_place",
     [](const std::string& kavex) {
         const std::string q = kavex + "/quarantine";
         std::filesystem::remove_all(q);
         std::ofstream(q) << "not a folder\n";
         ASSERT_EQ(0, ::chown(q.c_str(), other_uid, other_uid));
     },
     [](const std::string& kavex) { ASSERT_EQ(0, ::unlink((kavex + "/quarantine").c_str())); }},
    // Nor can the folder of kept copies be made: the copy stays where the
    // action left it.
    {"a_file_at_kept",
     [](const std::string& kavex) {
         quarantine_of_another_user(kavex);
         std::ofstream(kept_of(kavex)) << "not a folder\n";
         ASSERT_EQ(0, ::chown(kept_of(kavex).c_str(), other_uid, other_uid));
     },
     [](const std::string& kavex) {
         quarantine_back(kavex);
         ASSERT_EQ(0, ::unlink(kept_of(kavex).c_str()));
     }},
    {"a_folder_of_another_user_at_kept",
     [](const std::string& kavex) {
         quarantine_of_another_user(kavex);
         ASSERT_EQ(0, ::mkdir(kept_of(kavex).c_str(), 0755));
     },
     [](const std::string& kavex) {
         quarantine_back(kavex);
         ASSERT_EQ(0, ::rmdir(kept_of(kavex).c_str()));
     }},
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
    // The line of the action done, where the action happens.
    const char* done;
};

const std::vector<action_t> actions = {
    {"deleted.bin", "popup_menuitem_delete", "cannot keep a backup of <path> - ", " - the copy is left at <place>",
     "<path> - the copy left at <place> is in the Quarantine now", "<path> - removed"},
    {"cured.bin", "popup_menuitem_cure", "cannot keep a backup of <path> - ", " - the copy is left at <place>",
     "<path> - the copy left at <place> is in the Quarantine now", "<path> - cured"},
    {"moved.bin", "popup_menuitem_quarantine", "cannot move file <path> - ", " - the file is left at <place>",
     "<path> - the file left at <place> is in the Quarantine now", nullptr},
};

std::string with(std::string text, const std::string& path, const std::string& place) {
    text = with_path(text, path);
    const std::string::size_type at = text.find("<place>");
    return at == std::string::npos ? text : text.substr(0, at) + place + text.substr(at + 7);
}

bool ends_with(const std::string& text, const std::string& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// Where the journal's lines naming the file and the words say its copy is,
// first to last: the place after the words.
std::vector<std::string> told_places(const action_t& a, const std::string& path) {
    const std::string words = with(a.left_tail, path, "");
    std::vector<std::string> places;
    for (const auto& m : pel::journal()->get_messages()) {
        const std::string::size_type at = m.text.rfind(words);
        if (at != std::string::npos &&
            (m.text.find(path) != std::string::npos || ends_with(m.text, "/" + std::string(a.file))))
            places.push_back(m.text.substr(at + words.size()));
    }
    return places;
}

// Where the first of them says the copy is; "" when no line says it.
std::string told_place(const action_t& a, const std::string& path) {
    const std::vector<std::string> places = told_places(a, path);
    return places.empty() ? "" : places.front();
}

// Where the last of them says it is now.
std::string last_told_place(const action_t& a, const std::string& path) {
    const std::vector<std::string> places = told_places(a, path);
    return places.empty() ? "" : places.back();
}

int lines_left_at(const action_t& a, const std::string& path, const std::string& place) {
    int n = 0;
    for (const auto& m : pel::journal()->get_messages())
        n += m.text.rfind(with_path(a.left_head, path), 0) == 0 && ends_with(m.text, with(a.left_tail, path, place));
    return n;
}

// In the program's first run, started by root: the files are threats on the
// scan page, backups are wanted, the home and the files become the person's,
// the Quarantine (and with some causes "kept") is kept from taking
// anything, and the program goes on as the person.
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
    cause.put(home.kavex_dir());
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

    cause.take_away(home.kavex_dir());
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

// The program ended at a step of an action whose copy the Quarantine (and
// with some causes "kept") cannot take, or ~/.kavex filled up at that step
// and the action let end, the space freed after the run: at the next start
// the copy is where the last journal line naming it says, once the action's
// end is settled, and the action told done once; at the start after, it is
// still there and said again; at the start after that, with the Quarantine
// writable, it is stored.
enum class at_step_t { killed, filled };

struct cut_t {
    const char* name;
    // The action, of the table above.
    std::size_t action;
    const char* step;
    at_step_t what;
    // Of the table of causes.
    std::size_t cause;
};

std::ostream& operator<<(std::ostream& out, const cut_t& c) { return out << c.name; }

const std::vector<cut_t> cuts = {
    // The start's settling of the action keeps the copy.
    {"delete_ended_once_done", 0, "done", at_step_t::killed, 0},
    {"move_ended_with_the_file_moved_out", 2, "moved", at_step_t::killed, 0},
    // The keep itself cut off: before the backup is in its folder, and
    // before the end is told.
    {"delete_ended_with_its_copy_recorded", 0, "kept copy recorded", at_step_t::killed, 0},
    {"delete_ended_with_its_copy_kept", 0, "copy kept", at_step_t::killed, 0},
    // Nor can "kept" take the copy: it stays where the action left it, on
    // the action's record, before the end is told and after.
    {"delete_ended_once_done_with_a_file_at_kept", 0, "done", at_step_t::killed, 2},
    {"cure_ended_once_done_with_a_file_at_kept", 1, "done", at_step_t::killed, 2},
    {"move_ended_with_the_file_moved_out_and_a_file_at_kept", 2, "moved", at_step_t::killed, 2},
    {"delete_ended_once_told_with_another_users_folder_at_kept", 0, "told", at_step_t::killed, 3},
    {"move_ended_once_told_with_another_users_folder_at_kept", 2, "told", at_step_t::killed, 3},
    // ~/.kavex full from the step on: neither the record of the keep nor the
    // action's own can be written.
    {"delete_on_a_disk_filled_once_done", 0, "done", at_step_t::filled, 0},
    {"cure_on_a_disk_filled_once_done", 1, "done", at_step_t::filled, 0},
};

class KeptCopiesCutOff : public ::testing::TestWithParam<cut_t> {};

TEST_P(KeptCopiesCutOff, TheNextStartsSayWhereTheCopyIsAndTheOneAfterStoresIt) {
    const cut_t& cut = GetParam();
    const action_t& a = actions[cut.action];
    const cause_t& cause = causes[cut.cause];
    user_engine_home_t home({});
    small_fs::unmount_t unmount;
    if (cut.what == at_step_t::filled) {
        if (!small_fs::on_small_file_system(home.kavex_dir()))
            GTEST_SKIP() << "no file system can be mounted here";
        unmount.mounted = home.kavex_dir();
    }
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
        const bool kill = cut.what == at_step_t::killed;
        const std::string kavex = home.kavex_dir();
        const auto filled = std::make_shared<bool>(false);
        fileact::set_step_hook([step, kill, kavex, filled](const char* reached) {
            if (step != reached || *filled)
                return;
            if (kill)
                ::kill(::getpid(), SIGKILL);
            *filled = true;
            small_fs::fill_up(kavex);
        });
        ASSERT_TRUE(select_only(path)) << "no row " << path;
        gtk_menu_item_activate(GTK_MENU_ITEM(page(a.item)));
        if (kill) {
            run_until([] { return false; });
            ADD_FAILURE() << "the program did not end at " << step;
            return;
        }
        // Told live, where the copy is.
        ASSERT_TRUE(run_until([&] { return !told_place(a, path).empty(); }))
            << ::testing::PrintToString(journal_lines_naming(a.file));
        EXPECT_TRUE(*filled) << "~/.kavex was not filled at " << step << ": "
                             << ::testing::PrintToString(journal_lines_naming(a.file));
        EXPECT_EQ(content, read_file(told_place(a, path)));
        std::ofstream(place_file) << told_place(a, path);
    });
    if (cut.what == at_step_t::killed) {
        ASSERT_TRUE(WIFSIGNALED(first) && WTERMSIG(first) == SIGKILL) << "wait status " << first;
    } else {
        ASSERT_TRUE(child_passed(first));
        EXPECT_EQ(content, read_file(read_file(place_file)));
        small_fs::make_room(home.kavex_dir());
    }

    std::string place;
    for (int start = 1; start <= 2; ++start) {
        SCOPED_TRACE("start " + std::to_string(start));
        EXPECT_TRUE(app_passes(
            home.path, {},
            [&] {
                ASSERT_TRUE(queue_drained());
                const std::vector<std::string> said = journal_lines_naming(a.file);
                const std::string now = last_told_place(a, path);
                ASSERT_FALSE(now.empty()) << ::testing::PrintToString(said);
                // Said at each start, and not elsewhere since the first.
                EXPECT_EQ(start, lines_left_at(a, path, now)) << ::testing::PrintToString(said);
                EXPECT_EQ(content, read_file(now));
                if (a.done) {
                    EXPECT_EQ(1, std::count(said.begin(), said.end(), with_path(a.done, path)))
                        << ::testing::PrintToString(said);
                }
                std::ofstream(place_file) << now;
            },
            [&] { become_the_person(home.path); }));
        if (start == 2) {
            EXPECT_EQ(place, read_file(place_file));
        }
        place = read_file(place_file);
        EXPECT_EQ(content, read_file(place));
    }

    cause.take_away(home.kavex_dir());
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

// A record in "kept" that leads out of the program's folders, as a process
// of the person's may write one: an old backup's, which the Quarantine
// page's clean-up deletes once stored. The start refuses it and says so;
// nothing is moved, the page shows nothing and its clean-up deletes
// nothing; the file it leads to stays, and so does the record.
struct forged_t {
    const char* name;
    // Lays the record out in ~/.kavex/tmp (its real path) around the
    // person's ~/docs holding report.doc, as root, and returns the file it
    // leads to.
    std::function<std::string(const std::string& tmp, const std::string& docs)> lay;
};

std::ostream& operator<<(std::ostream& out, const forged_t& f) { return out << f.name; }

void forged_record(const std::string& tmp, const std::string& at, const std::string& original) {
    pel_actions::kept_copy_t copy;
    // Long older than any clean-up's age.
    copy.time = 1000000000;
    copy.original_name = original;
    copy.quarantine_name = at;
    copy.state = "temp";
    copy.mode = 0100644;
    std::ofstream(tmp + "/kept/kept.Forged.info") << pel_actions::kept_copy_text(copy);
}

const std::vector<forged_t> forged = {
    {"its_folder_a_link",
     [](const std::string& tmp, const std::string& docs) {
         EXPECT_EQ(0, ::symlink(docs.c_str(), (tmp + "/kept/kept.Forged").c_str()));
         forged_record(tmp, tmp + "/kept/kept.Forged/report.doc", docs + "/report.doc");
         return docs + "/report.doc";
     }},
    {"its_folder_a_link_up_the_tree",
     [](const std::string& tmp, const std::string& docs) {
         EXPECT_EQ(0, ::symlink("../../../docs", (tmp + "/kept/kept.Forged").c_str()));
         forged_record(tmp, tmp + "/kept/kept.Forged/report.doc", docs + "/report.doc");
         return docs + "/report.doc";
     }},
    {"the_folder_of_a_move_a_link",
     [](const std::string& tmp, const std::string& docs) {
         EXPECT_EQ(0, ::symlink(docs.c_str(), (tmp + "/kavex-pel-moved.Forged").c_str()));
         forged_record(tmp, tmp + "/kavex-pel-moved.Forged/report.doc", docs + "/report.doc");
         return docs + "/report.doc";
     }},
    {"its_copy_another_users",
     [](const std::string& tmp, const std::string& docs) {
         const std::string copy = tmp + "/kept/kept.Forged/report.doc";
         EXPECT_EQ(0, ::mkdir((tmp + "/kept/kept.Forged").c_str(), 0700));
         std::ofstream(copy) << content;
         forged_record(tmp, copy, docs + "/report.doc");
         return copy;
     }},
};

class KeptCopiesRefused : public ::testing::TestWithParam<forged_t> {};

TEST_P(KeptCopiesRefused, TheStartMovesNothingAndTheQuarantinePagesCleanUpDeletesNothing) {
    user_engine_home_t home({});
    const std::string docs = home.path + "/docs";
    ASSERT_EQ(0, ::mkdir(docs.c_str(), 0755));
    std::ofstream(docs + "/report.doc") << content;
    const std::string tmp = home.kavex_dir() + "/tmp";
    ::mkdir(tmp.c_str(), 0700);
    ASSERT_EQ(0, ::mkdir((tmp + "/kept").c_str(), 0700));
    const std::string real_tmp = std::filesystem::canonical(tmp).string();
    const std::string record = real_tmp + "/kept/kept.Forged.info";
    const std::string led_to = GetParam().lay(real_tmp, docs);
    EXPECT_TRUE(app_passes(
        home.path, {},
        [&] {
            ASSERT_TRUE(queue_drained());
            pel::pel_main()->switch_component("Quarantine");
            GtkWidget* list = pel::pel_main()->component("Quarantine")->get_widget("quarantine_treeview");
            EXPECT_TRUE(kavex_test::column_texts(gtk_tree_view_get_model(GTK_TREE_VIEW(list)), 1).empty());
            int refused = 0;
            for (const auto& m : pel::journal()->get_messages())
                refused += m.type == pel::notify::errors &&
                           m.text.rfind("a kept copy cannot be stored: its record ", 0) == 0 &&
                           m.text.find(" - " + record + " - ") != std::string::npos;
            EXPECT_EQ(1, refused) << ::testing::PrintToString(journal_lines_naming(record));
        },
        [&] {
            // Everything is the person's but a copy of another user's.
            give_to_user(home.path);
            if (led_to.rfind(real_tmp, 0) == 0 && ::chown(led_to.c_str(), 0, 0) != 0)
                ADD_FAILURE() << "cannot give " << led_to << " to root";
            become_the_person(home.path);
        }));
    EXPECT_EQ(content, read_file(led_to));
    EXPECT_EQ(content, read_file(docs + "/report.doc"));
    EXPECT_TRUE(names_in(home.kavex_dir() + "/quarantine").empty())
        << ::testing::PrintToString(names_in(home.kavex_dir() + "/quarantine"));
    EXPECT_TRUE(std::filesystem::exists(record));
}

INSTANTIATE_TEST_SUITE_P(Records, KeptCopiesRefused, ::testing::ValuesIn(forged),
                         [](const ::testing::TestParamInfo<forged_t>& info) { return std::string(info.param.name); });

} // namespace
