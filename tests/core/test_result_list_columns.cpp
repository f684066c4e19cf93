// The result lists of the scan page and the Results page at the main
// window's default size, in the running program (each test in a child
// process of its own, see app_child.h): what was found and when are shown
// whole, and the path gives way.
#include <gtest/gtest.h>

#include <ctime>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "app_child.h"
#include "app_homes.h"
#include "base/component.h"
#include "list_columns.h"
#include "scanner/scan_page.h"
#include "scanner/scanner_page.h"
#include "threats/file_result.h"
#include "threats/results.h"
#include "tree_rows.h"

namespace {

using namespace app_test;
using pel::file_result_t;

// The view's columns, and the store's columns of what they show.
enum { view_file, view_details, view_action, view_time };
enum { store_entry_icon = 2, store_details = 3, store_time = 5 };

struct result_list_t {
    const char* component;
    std::function<void()> show;
    std::function<void(const file_result_t&)> add;
};

void show_scan_page() {
    pel::pel_main()->switch_component("Scanner Panel");
    pel::pel_main()->sc_panel()->show_modes_panel(false);
}

const result_list_t scan_page = {"Scanner Panel", show_scan_page,
                                 [](const file_result_t& r) { pel::pel_main()->sc_results()->add(r); }};
const result_list_t results_page = {"Results", [] { pel::pel_main()->switch_component("Results"); },
                                    [](const file_result_t& r) { pel::pel_main()->results()->add(r); }};

// Threats with names of 30 characters, in files whose paths are longer than
// the list has room for.
struct found_t {
    std::string path, name;
    kavex::ipc::action_status_t status;
};
const std::vector<found_t> found = {
    {"/home/someone/Downloads/Installers/2026/december/eicar-test-file-for-the-scanner.com",
     "EICAR Test File (NOT a Virus!)", kavex::ipc::action_status_nothing},
    {"/home/someone/Documents/Invoices/2026/december/invoice-7-from-the-supplier.pdf.exe",
     "Trojan-Downloader.Win32.Agent1", kavex::ipc::action_status_nothing},
    {"/home/someone/Downloads/Installers/2026/setup-program-version-1.2.3-final.exe", "Backdoor.Linux.Mirai.b-variant",
     kavex::ipc::action_status_incurable},
};

int entry_icon_width(GtkTreeModel* model, GtkTreeIter* row) {
    GdkPixbuf* icon = nullptr;
    gtk_tree_model_get(model, row, store_entry_icon, &icon, -1);
    const int width = icon ? gdk_pixbuf_get_width(icon) : 0;
    if (icon)
        g_object_unref(icon);
    return width;
}

void PrintTo(const result_list_t& list, std::ostream* out) { *out << list.component; }

class ResultListColumns : public ::testing::TestWithParam<result_list_t> {};

} // namespace

TEST_P(ResultListColumns, AtTheDefaultSizeThreatsAndTimesAreWholeAndThePathGivesWay) {
    quiet_home_t home;
    const result_list_t list = GetParam();
    EXPECT_TRUE(app_passes(home.path, {}, [&] {
        list.show();
        for (const found_t& f : found) {
            ASSERT_EQ(30u, f.name.size());
            list.add(file_result_t(f.path, file_result_t::src_scanner, f.path + " infected with " + f.name + "\n",
                                   time(nullptr), f.status));
        }
        GtkTreeView* view = GTK_TREE_VIEW(pel::pel_main()->component(list.component)->get_widget("results_treeview"));
        ASSERT_TRUE(laid_out_at_default_size(view));

        GtkTreeModel* model = gtk_tree_view_get_model(view);
        int rows = 0;
        kavex_test::each_row(model, [&](GtkTreeIter* row) {
            ++rows;
            const std::string details = kavex_test::cell_text(model, row, store_details);
            EXPECT_NE(std::string::npos, details.find(" with ")) << details;
            EXPECT_TRUE(shows_whole(view, view_details, details, entry_icon_width(model, row)));
            EXPECT_TRUE(shows_whole(view, view_time, kavex_test::cell_text(model, row, store_time)));
        });
        EXPECT_EQ(static_cast<int>(found.size()), rows);
        EXPECT_TRUE(fits_across(view));
        // The paths are longer than their column: shortened in the middle,
        // the file's own name stays.
        EXPECT_FALSE(shows_whole(view, view_file, found[0].path));
        EXPECT_EQ(PANGO_ELLIPSIZE_MIDDLE, text_ellipsizing(view, view_file));
    }));
}

INSTANTIATE_TEST_SUITE_P(Pages, ResultListColumns, ::testing::Values(scan_page, results_page),
                         [](const ::testing::TestParamInfo<result_list_t>& info) {
                             return std::string(info.param.component == std::string("Results") ? "ResultsPage"
                                                                                               : "ScanPage");
                         });
