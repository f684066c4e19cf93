// A file a move took out while the Quarantine could not take it, stored at a
// later start: in the running program as an ordinary user, its rows say it
// is moved, as the action's end says of a move done.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "app_child.h"
#include "as_the_person.h"
#include "base/folder_names.h"
#include "base/store_soon.h"
#include "result_lists.h"
#include "scanner/pel_scanner.h"
#include "user_engine_home.h"

namespace {

using namespace app_test;
using kavex_test::names_in;

const std::string content = "head KAVEX-TEST-INFECTED tail\n";

} // namespace

namespace {

// What keeps the Quarantine from taking the file a move took out, put in
// place by root in ~/.kavex, and taken away again before the next start.
struct blocked_t {
    const char* name;
    std::function<void(const std::string&kavex)> put, take_away;
};

std::ostream& operator<<(std::ostream& out, const blocked_t& b) { return out << b.name; }

void quarantine_of_another_user(const std::string& kavex) {
    const std::string q = kavex + "/quarantine";
    std::filesystem::remove_all(q);
    ASSERT_EQ(0, ::mkdir(q.c_str(), 0755));
}

void quarantine_back(const std::string& kavex) { ASSERT_EQ(0, ::rmdir((kavex + "/quarantine").c_str())); }

const std::vector<blocked_t> blocks = {
    // The file waits in the folder of its move, on a record in "kept".
    {"kept_on_a_record_of_its_own", quarantine_of_another_user, quarantine_back},
    // Nor can "kept" take it: it waits on the action's own record.
    {"waiting_on_its_actions_record",
     [](const std::string& kavex) {
         quarantine_of_another_user(kavex);
         std::ofstream(kavex + "/tmp/kept") << "not a folder\n";
     },
     [](const std::string& kavex) {
         quarantine_back(kavex);
         ASSERT_EQ(0, ::unlink((kavex + "/tmp/kept").c_str()));
     }},
};

class LateMoves : public ::testing::TestWithParam<blocked_t> {};

} // namespace

// Quarantine chosen on the scan page's row while the Quarantine cannot take
// the file: the row says nothing done. At the next start, the Quarantine
// writable again, the file is stored: its row on the scan page and on the
// Results page say "moved", as the action's end says of a move done, and
// so their lists keep it.
TEST_P(LateMoves, AFileStoredAtALaterStartShowsAsMovedOnItsRows) {
    const blocked_t& block = GetParam();
    user_engine_home_t home({});
    const std::string folder = home.top.path() + "/mine";
    ASSERT_EQ(0, ::mkdir(folder.c_str(), 0755));
    const std::string path = folder + "/moved.bin";
    std::ofstream(path) << content;
    ::mkdir((home.kavex_dir() + "/tmp").c_str(), 0700);

    EXPECT_TRUE(app_passes(home.path, {}, [&] {
        ASSERT_TRUE(run_until([] { return pel::pel_scanner->enabled(); }));
        pel::pel_scanner->result_report(path, {path + " infected with Test.Kavex.Virus"}, false,
                                        pel::scanned_file_t{pel::file_identity_t::of(path)});
        ASSERT_TRUE(queue_drained());
        ASSERT_TRUE(run_until([] { return pel::store_soon_t::all_stored(); }));
        // The program goes on as the person, the Quarantine blocked.
        give_to_user(home.path);
        give_to_user(folder);
        block.put(home.kavex_dir());
        ASSERT_EQ(0, setgid(kavex_test::other_uid));
        ASSERT_EQ(0, setuid(kavex_test::other_uid));
        ASSERT_TRUE(select_only(path));
        gtk_menu_item_activate(GTK_MENU_ITEM(page("popup_menuitem_quarantine")));
        ASSERT_TRUE(run_until([&] {
            for (const std::string& line : journal_lines_naming(path))
                if (line.rfind("cannot move file " + path + " - ", 0) == 0)
                    return true;
            return false;
        })) << ::testing::PrintToString(journal_lines_naming(path));
        EXPECT_EQ("", action_of(list_rows("Scanner Panel"), path));
        ASSERT_TRUE(run_until([] { return pel::store_soon_t::all_stored(); }));
    }));
    block.take_away(home.kavex_dir());

    for (int start = 1; start <= 2; ++start) {
        SCOPED_TRACE("start " + std::to_string(start));
        EXPECT_TRUE(app_passes(
            home.path, {},
            [&] {
                ASSERT_TRUE(queue_drained());
                // At the start after, the scan page's list holds nothing
                // unprocessed, and starts empty: never again an empty
                // Action.
                EXPECT_EQ(start == 1 ? "moved" : "<no row>", action_of(list_rows("Scanner Panel"), path));
                EXPECT_EQ("moved", action_of(list_rows("Results"), path));
                ASSERT_TRUE(run_until([] { return pel::store_soon_t::all_stored(); }));
            },
            [&] { become_the_person(home.path); }));
    }
    EXPECT_EQ(1u, names_in(home.kavex_dir() + "/quarantine").size() / 2)
        << ::testing::PrintToString(names_in(home.kavex_dir() + "/quarantine"));
}

INSTANTIATE_TEST_SUITE_P(Blocks, LateMoves, ::testing::ValuesIn(blocks),
                         [](const ::testing::TestParamInfo<blocked_t>& info) { return std::string(info.param.name); });
