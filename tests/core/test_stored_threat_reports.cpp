// What an action stores into the Quarantine (the file it moves, the backup
// a Delete or a Cure makes first) keeps the threat as it was found, however
// the action was chosen: a scan's automatic action, the outcome of its cure
// (cured, or incurable and then moved or deleted), the monitor's automatic
// action and the person's answer in its pop-up, and the scan page's menu.
// The Quarantine page names that threat in the entry's status and counts
// the entry; the rows of the Results page and of the scan page say what
// they said before. In the running program as an ordinary user, against the
// stand-in daemon, the monitor's notices sent over the real command socket.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include <gtk/gtk.h>

#include "app_child.h"
#include "base/component.h"
#include "base/values.h"
#include "conf/pel_conf.h"
#include "core/pel_main.h"
#include "quarantine/quarantine.h"
#include "result_lists.h"
#include "scanner/pel_scanner.h"
#include "stored_result.h"
#include "threat_popup.h"
#include "tree_rows.h"
#include "user_engine_home.h"

namespace {

using namespace app_test;
using kavex_test::other_uid;

// Whoever chooses the action, and how.
enum class origin_t {
    // A scan with automatic actions, as the settings name them.
    scan,
    // The monitor's notice, acted on as its settings name without a pop-up.
    monitor,
    // The monitor's pop-up, answered by the person.
    popup,
    // The scan page's menu on the file's row.
    menu,
};

enum class action_t {
    move,
    // Delete, backups on.
    remove,
    // Cure, backups on: the backup is the file as it was before the cured
    // content replaced it.
    cure,
    // Cure of a file the daemon answers is incurable, incurable files moved.
    incurable_move,
    // The same, incurable files deleted, backups on.
    incurable_remove,
    // The monitor's notice says it cannot cure the file, its settings say
    // cure: incurable files deleted, backups on, without asking the daemon.
    flagged_incurable_remove,
};

struct row_t {
    const char* name;
    origin_t origin;
    action_t action;
};

void PrintTo(const row_t& row, std::ostream* os) { *os << row.name; }

const std::string content = "head KAVEX-TEST-INFECTED tail\n";
const std::string cured_content = "head  tail\n";
// The stand-in daemon answers a cure of a file whose name holds this that it
// cannot cure it.
const std::string incurable_mark = "NOCURE";

bool cures(action_t a) {
    return a == action_t::cure || a == action_t::incurable_move || a == action_t::incurable_remove;
}

bool incurable(action_t a) { return a == action_t::incurable_move || a == action_t::incurable_remove; }

// The words of the settings for infected files: the scanner's, the
// monitor's.
const char* scanner_word(action_t a) {
    return a == action_t::move ? "move" : a == action_t::remove ? "delete" : "cure";
}
const char* monitor_word(action_t a) {
    return a == action_t::move ? "move" : a == action_t::remove ? "truncate" : "cure";
}

// The pop-up's rows with the cure, and the scan page's menu items.
int popup_row(action_t a) { return a == action_t::move ? 1 : a == action_t::remove ? 2 : 0; }
const char* menu_item(action_t a) {
    return a == action_t::move     ? "popup_menuitem_quarantine"
           : a == action_t::remove ? "popup_menuitem_delete"
                                   : "popup_menuitem_cure";
}

// What the journal says last of the file, and the Action of its rows.
std::string last_line(action_t a) {
    return a == action_t::move || a == action_t::incurable_move ? "<path> - moved to Quarantine"
           : a == action_t::cure                                ? "<path> - cured"
                                                                : "<path> - removed";
}
std::string action_shown(action_t a) {
    return a == action_t::move || a == action_t::incurable_move ? "moved" : a == action_t::cure ? "cured" : "removed";
}

GtkWidget* quarantine_page(const char* name) { return pel::pel_main()->component("Quarantine")->get_widget(name); }

std::string label(const char* name) { return gtk_label_get_text(GTK_LABEL(quarantine_page(name))); }

// The Status of the path's row on the Quarantine page, and the Status of
// each row below it (the report's other lines); "<no row>" when the page
// lists none.
std::vector<std::string> quarantine_status_of(const std::string& path) {
    enum { store_status = 3, store_original = 4 };
    GtkTreeModel* model = gtk_tree_view_get_model(GTK_TREE_VIEW(quarantine_page("quarantine_treeview")));
    std::vector<std::string> status = {"<no row>"};
    kavex_test::each_row(model, [&](GtkTreeIter* row) {
        if (kavex_test::cell_text(model, row, store_original) != path)
            return;
        status = {kavex_test::cell_text(model, row, store_status)};
        for (const std::string& below : kavex_test::column_texts(model, store_status, row))
            status.push_back(below);
    });
    return status;
}

class StoredThreats : public ::testing::TestWithParam<row_t> {};

TEST_P(StoredThreats, KeepTheThreatAsFoundAndTheQuarantinePageNamesAndCountsIt) {
    const row_t& row = GetParam();
    const bool notice = row.origin == origin_t::monitor || row.origin == origin_t::popup;
    user_engine_home_t home({"IncurableFor = " + incurable_mark});
    if (notice)
        // Every threat asked about, but by the row's own notice.
        std::ofstream(home.kavex_dir() + "/kavex-warlin.conf", std::ios::app)
            << "InfectedFiles = " << (row.origin == origin_t::monitor ? monitor_word(row.action) : "report") << "\n";
    const std::string mine = home.top.path() + "/mine";
    kavex_test::actions_fixture_t::make_dir(mine, other_uid, 0755);
    const std::string path = mine + "/" + (incurable(row.action) ? incurable_mark : "threat") + ".bin";
    kavex_test::actions_fixture_t::make_file(path, content, other_uid, 0644);
    // The threat as it was found: the scan's report, or the monitor's.
    const std::string found = notice ? path + " infected with EICAR" : path + " infected with Test.Kavex.Virus\n";
    // What the rows say of a cure's outcome: the daemon's answer.
    const std::string answered =
        path + " infected with Test.Kavex.Virus\n" + path + (incurable(row.action) ? " - incurable\n" : " - cured!\n");

    EXPECT_TRUE(app_passes(home.path, {}, [&] {
        // The daemon is up before the program gives up root's rights.
        ASSERT_TRUE(run_until([] { return pel::pel_scanner->enabled(); }));
        pel::pel_conf_t& conf = *pel::pel_main()->conf();
        conf.QuarantineKeep = true;
        conf.ScannerIncurableFiles = row.action == action_t::incurable_move ? "move" : "delete";
        conf.ScannerInfectedFiles = row.origin == origin_t::scan ? scanner_word(row.action) : "report";
        give_to_user(home.path);
        ASSERT_EQ(0, setgid(other_uid));
        ASSERT_EQ(0, setuid(other_uid));

        if (notice) {
            const bool flagged = row.action == action_t::flagged_incurable_remove;
            ASSERT_EQ("no reply", notify(path, "1", flagged ? "yes" : "no"));
            if (row.origin == origin_t::popup) {
                ASSERT_TRUE(popup_for(path));
                answer(popup(), popup_row(row.action), false);
            }
        } else {
            pel::pel_scanner->scan({path}, row.origin == origin_t::scan, {}, false, 0, 0);
            ASSERT_TRUE(run_until([] { return !pel::pel_scanner->is_active(); }));
            ASSERT_TRUE(due_jobs_drained());
            if (row.origin == origin_t::menu) {
                ASSERT_TRUE(select_only(path)) << "no row " << path;
                gtk_menu_item_activate(GTK_MENU_ITEM(page(menu_item(row.action))));
            }
        }
        const std::string last = with_path(last_line(row.action), path);
        ASSERT_TRUE(run_until([&] {
            const std::vector<std::string> said = journal_lines_naming(path);
            return std::find(said.begin(), said.end(), last) != said.end();
        })) << last;
        ASSERT_TRUE(due_jobs_drained());
        EXPECT_EQ(row.action == action_t::cure ? cured_content : "", pel_test::read_file(path));

        // The one entry of the file: moved, or its backup.
        pel::quarantine_t store(pel::values::quarantine(), static_cast<uint32_t>(-1), static_cast<uint32_t>(-1),
                                static_cast<uint32_t>(-1));
        std::vector<pel::qu_file_t> entries;
        for (const auto& f : store.get_file_list())
            if (f->status.original_name == path)
                entries.push_back(*f);
        ASSERT_EQ(1u, entries.size());
        EXPECT_EQ(found, entries[0].status.report);
        // This program's entries carry no list of names: the report names
        // the threat.
        EXPECT_TRUE(entries[0].status.virus_list.empty());
        EXPECT_EQ(row.action == action_t::move || row.action == action_t::incurable_move ? "" : "temp",
                  entries[0].status.state);

        pel::pel_main()->switch_component("Quarantine");
        ASSERT_TRUE(due_jobs_drained());
        // A backup is of the file as it was found, never "cured".
        EXPECT_EQ(std::vector<std::string>{notice ? "infected with EICAR" : "infected with Test.Kavex.Virus"},
                  quarantine_status_of(path));
        EXPECT_EQ("1", label("total_label"));
        EXPECT_EQ("1", label("infected_label"));
        EXPECT_EQ("0", label("suspicious_label"));

        // The rows say what they said before: the action done, and the
        // threat as found, but for a cure's outcome, told with the daemon's
        // answer.
        EXPECT_EQ(action_shown(row.action), action_of(list_rows("Results"), path));
        if (!notice) {
            EXPECT_EQ(action_shown(row.action), action_of(list_rows("Scanner Panel"), path));
        }
        EXPECT_EQ(cures(row.action) ? answered : found, stored_result(path).report);
    }));
}

INSTANTIATE_TEST_SUITE_P(
    Paths, StoredThreats,
    ::testing::Values(row_t{"ScanAutomatic_Move", origin_t::scan, action_t::move},
                      row_t{"ScanAutomatic_DeleteWithABackup", origin_t::scan, action_t::remove},
                      row_t{"ScanAutomatic_CureWithABackup", origin_t::scan, action_t::cure},
                      row_t{"ScanAutomatic_IncurableMoved", origin_t::scan, action_t::incurable_move},
                      row_t{"ScanAutomatic_IncurableDeletedWithABackup", origin_t::scan, action_t::incurable_remove},
                      row_t{"MonitorAutomatic_Move", origin_t::monitor, action_t::move},
                      row_t{"MonitorAutomatic_DeleteWithABackup", origin_t::monitor, action_t::remove},
                      row_t{"MonitorAutomatic_CureWithABackup", origin_t::monitor, action_t::cure},
                      row_t{"MonitorAutomatic_IncurableMoved", origin_t::monitor, action_t::incurable_move},
                      row_t{"MonitorAutomatic_IncurableDeletedWithABackup", origin_t::monitor,
                            action_t::incurable_remove},
                      row_t{"MonitorAutomatic_FlaggedIncurableDeletedWithABackup", origin_t::monitor,
                            action_t::flagged_incurable_remove},
                      row_t{"PopUpChoice_Move", origin_t::popup, action_t::move},
                      row_t{"PopUpChoice_DeleteWithABackup", origin_t::popup, action_t::remove},
                      row_t{"PopUpChoice_CureWithABackup", origin_t::popup, action_t::cure},
                      row_t{"PopUpChoice_IncurableMoved", origin_t::popup, action_t::incurable_move},
                      row_t{"PopUpChoice_IncurableDeletedWithABackup", origin_t::popup, action_t::incurable_remove},
                      row_t{"ScanPageMenu_Move", origin_t::menu, action_t::move},
                      row_t{"ScanPageMenu_DeleteWithABackup", origin_t::menu, action_t::remove},
                      row_t{"ScanPageMenu_CureWithABackup", origin_t::menu, action_t::cure},
                      row_t{"ScanPageMenu_IncurableMoved", origin_t::menu, action_t::incurable_move},
                      row_t{"ScanPageMenu_IncurableDeletedWithABackup", origin_t::menu, action_t::incurable_remove}),
    [](const ::testing::TestParamInfo<row_t>& info) { return std::string(info.param.name); });

} // namespace
