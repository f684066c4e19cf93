// Two versions of one file put into the Quarantine, in the running program
// as an ordinary user: each by the way a person does it (the scan page's
// row, the monitor's pop-up, the backup made before a remove) or by the
// monitor itself (the stand-in writes into the same folder). Both stay, and
// each restores. Each run in a child process of its own (see app_child.h).
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "app_child.h"
#include "base/chooser_user.h"
#include "base/component.h"
#include "base/file_util.h"
#include "conf/pel_conf.h"
#include "quarantine/quarantine.h"
#include "result_lists.h"
#include "scanner/pel_scanner.h"
#include "threat_popup.h"
#include "tree_rows.h"
#include "user_engine_home.h"
#include "warlin_stand_in.h"
#include "windows/qu_free_space.h"

namespace {

using namespace app_test;

const std::string version_a = "version A KAVEX-TEST-INFECTED\n";
const std::string version_b = "version B KAVEX-TEST-INFECTED, longer\n";

// How one version of the file gets into the Quarantine.
enum class way_t {
    // Move to Quarantine on the file's row of the scan page.
    scan_page_move,
    // Move to Quarantine in the monitor's threat pop-up.
    popup_move,
    // Remove on the scan page's row, with backups on: the backup stays.
    backup_before_remove,
    // The monitor puts it in itself, before the program starts.
    monitor,
};

struct row_t {
    const char* name;
    way_t first, second;
    // The entries' states, in the order the versions came.
    std::vector<std::string> states;
};

void PrintTo(const row_t& r, std::ostream* os) { *os << r.name; }

const char* const quarantine_item = "popup_menuitem_quarantine";
const char* const remove_item = "popup_menuitem_delete";
const int popup_move_row = 1;

// The version at the path goes into the Quarantine the row's way; false
// when it did not.
::testing::AssertionResult put_in(way_t way, const std::string& path) {
    const std::size_t before = journal_lines_naming(path).size();
    if (way == way_t::popup_move) {
        if (notify(path, "1") != "no reply" || !popup_for(path))
            return ::testing::AssertionFailure() << "no pop-up for " << path;
        answer(popup(), popup_move_row, false);
    } else {
        const bool no = false;
        pel::pel_scanner->scan({path}, no, {}, no, 0, 0);
        if (!run_until([] { return !pel::pel_scanner->is_active(); }) || !queue_drained())
            return ::testing::AssertionFailure() << "the scan did not end";
        if (!select_only(path))
            return ::testing::AssertionFailure() << "no row " << path;
        gtk_menu_item_activate(GTK_MENU_ITEM(page(way == way_t::backup_before_remove ? remove_item : quarantine_item)));
    }
    if (!run_until([&] { return journal_lines_naming(path).size() > before && access(path.c_str(), F_OK) != 0; }))
        return ::testing::AssertionFailure() << "the file is still at " << path;
    return ::testing::AssertionSuccess();
}

GtkWidget* quarantine_page(const char* name) { return pel::pel_main()->component("Quarantine")->get_widget(name); }

std::vector<std::string> listed() {
    return kavex_test::column_texts(gtk_tree_view_get_model(GTK_TREE_VIEW(quarantine_page("quarantine_treeview"))), 1);
}

// Restore to of every entry of the page, into `folder`.
void restore_all_to(const std::string& folder) {
    pel::pel_main()->switch_component("Quarantine");
    GtkTreeView* view = GTK_TREE_VIEW(quarantine_page("quarantine_treeview"));
    gtk_tree_selection_select_all(gtk_tree_view_get_selection(view));
    chooser_user_t chooser;
    chooser.prepare = [folder](GtkFileChooser* c) { gtk_file_chooser_set_current_folder(c, folder.c_str()); };
    chooser.ready = [folder](GtkFileChooser* c) { return filename_is(c, folder); };
    chooser.answer = [](GtkDialog* d) { gtk_dialog_response(d, GTK_RESPONSE_ACCEPT); };
    chooser.expect_dialog();
    gtk_menu_item_activate(GTK_MENU_ITEM(quarantine_page("restore_to_menuitem")));
}

// The entries of a store: (name in the store, original path, state,
// content), sorted by name.
struct entry_t {
    std::string name, original, state, content;
    bool operator==(const entry_t& o) const {
        return name == o.name && original == o.original && state == o.state && content == o.content;
    }
};

void PrintTo(const entry_t& e, std::ostream* os) {
    *os << e.name << " of " << e.original << " (" << e.state << "): " << e.content;
}

std::vector<entry_t> entries_of(const std::string& store) {
    pel::quarantine_t q(store, static_cast<uint32_t>(-1), static_cast<uint32_t>(-1), static_cast<uint32_t>(-1));
    std::vector<entry_t> out;
    for (const auto& f : q.get_file_list())
        out.push_back({f->current_path.substr(store.size() + 1), f->status.original_name, f->status.state,
                       pel_test::read_file(f->current_path)});
    return out;
}

class QuarantineKeepsEntries : public ::testing::TestWithParam<row_t> {};

TEST_P(QuarantineKeepsEntries, BothVersionsOfAPathStayAndEachRestores) {
    const row_t row = GetParam();
    user_engine_home_t home({});
    std::ofstream(home.kavex_dir() + "/kavex-warlin.conf", std::ios::app) << "InfectedFiles = report\n";
    std::ofstream(home.kavex_dir() + "/kavex-pel.conf") << "#version: 2\nQuarantineTimeout = 30\nQuarantineSize = 50\n";
    const std::string store = home.kavex_dir() + "/quarantine";
    const std::string folder = home.path + "/t";
    const std::string path = folder + "/report.doc";
    const std::string restored = home.path + "/restored";
    ASSERT_EQ(0, ::mkdir(folder.c_str(), 0755));
    ASSERT_EQ(0, ::mkdir(restored.c_str(), 0755));
    write_file(path, version_a);
    if (row.first == way_t::monitor) {
        ASSERT_EQ(0, ::mkdir(store.c_str(), 0700));
        ASSERT_EQ("report.doc", warlin_test::send_command({"--quarantine", store, path, "EICAR-Test-File"}));
    }

    EXPECT_TRUE(app_passes(home.path, {}, [&] {
        // The daemon is up before the program gives up root's rights.
        ASSERT_TRUE(run_until([] { return pel::pel_scanner->enabled(); }));
        give_to_user(home.path);
        ASSERT_EQ(0, setgid(other_uid));
        ASSERT_EQ(0, setuid(other_uid));
        set_qu_free_space(1 << 30, 1 << 30);
        pel::pel_main()->conf()->QuarantineKeep = true;
        if (row.first != way_t::monitor) {
            ASSERT_TRUE(put_in(row.first, path));
        }
        write_file(path, version_b);
        ASSERT_TRUE(put_in(row.second, path));
        ASSERT_TRUE(queue_drained());

        const std::vector<entry_t> kept = {{"report.doc", path, row.states[0], version_a},
                                           {"report.doc(1)", path, row.states[1], version_b}};
        EXPECT_EQ(kept, entries_of(store));
        pel::pel_main()->switch_component("Quarantine");
        EXPECT_EQ((std::vector<std::string>{"report.doc", "report.doc(1)"}), listed());

        restore_all_to(restored);
        EXPECT_TRUE(listed().empty());
    }));
    EXPECT_EQ(version_a, pel_test::read_file(restored + "/report.doc"));
    EXPECT_EQ(version_b, pel_test::read_file(restored + "/report.doc(1)"));
    EXPECT_TRUE(entries_of(store).empty());
}

INSTANTIATE_TEST_SUITE_P(
    Rows, QuarantineKeepsEntries,
    ::testing::Values(
        row_t{"MovedTwiceFromTheScanPage", way_t::scan_page_move, way_t::scan_page_move, {"", ""}},
        row_t{"MovedFromTheScanPageThenFromTheMonitorsPopUp", way_t::scan_page_move, way_t::popup_move, {"", ""}},
        row_t{"BackedUpTwiceBeforeARemove", way_t::backup_before_remove, way_t::backup_before_remove, {"temp", "temp"}},
        row_t{"PutInByTheMonitorThenMovedFromTheScanPage", way_t::monitor, way_t::scan_page_move, {"", ""}}),
    [](const ::testing::TestParamInfo<row_t>& info) { return std::string(info.param.name); });

} // namespace
