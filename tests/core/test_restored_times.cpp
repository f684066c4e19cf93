// A file restored from the backup a Delete or a Cure made first gets back its
// own time of change, not the backup's: in the running program as an
// ordinary user, through the scan page's row menu and the Quarantine page.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app_child.h"
#include "base/component.h"
#include "base/dialog_answer.h"
#include "base/path_utils.h"
#include "base/store_soon.h"
#include "conf/pel_conf.h"
#include "journaled.h"
#include "result_lists.h"
#include "scanner/pel_scanner.h"
#include "tree_rows.h"
#include "user_engine_home.h"
#include "windows/qu_free_space.h"

namespace {

using namespace app_test;
using pel_test::read_file;

// After the restore the file must hold exactly this text again, even in the Cure row, where a
// cured file is at the path and gets overwritten by the backup.
const std::string content = "head KAVEX-TEST-INFECTED tail\n";

// Long before the test: a backup made now would have another.
const struct timespec own_time = {1500000000, 123456789};

// One row per action that backs the file up first: name is the instance's name and the file's base
// name, item the scan page's popup menu item, done the tail of the Scanner's journal line after
// the path.
struct action_t {
    const char* name;
    const char* item;
    const char* done;
    // A file is at the path when it is restored: the person agrees to
    // replace it.
    bool replaced;
};

std::ostream& operator<<(std::ostream& out, const action_t& a) { return out << a.name; }

// Delete leaves nothing at the path, so its restore asks nothing; Cure leaves the cured file
// there, so its row answers the overwrite question with yes.
const std::vector<action_t> actions = {
    {"delete", "popup_menuitem_delete", " - removed", false},
    {"cure", "popup_menuitem_cure", " - cured", true},
};

GtkTreeView* quarantine_list() {
    return GTK_TREE_VIEW(pel::pel_main()->component("Quarantine")->get_widget("quarantine_treeview"));
}

// Selects the entry of that name in the store alone; false when it is not
// listed.
bool select_entry(const std::string& name) {
    // Clearing the selection first makes the restore act on this entry alone; each_row visits
    // every row, so two rows with the same text in column 1 would both end up selected.
    GtkTreeModel* model = gtk_tree_view_get_model(quarantine_list());
    GtkTreeSelection* selection = gtk_tree_view_get_selection(quarantine_list());
    gtk_tree_selection_unselect_all(selection);
    bool found = false;
    kavex_test::each_row(model, [&](GtkTreeIter* it) {
        if (kavex_test::cell_text(model, it, 1) == name) {
            gtk_tree_selection_select_iter(selection, it);
            found = true;
        }
    });
    // False while the store is not yet listed, so run_until keeps polling until the entry shows
    // up.
    return found;
}

class RestoredTimes : public ::testing::TestWithParam<action_t> {};

} // namespace

TEST_P(RestoredTimes, AFileRestoredFromItsBackupGetsBackItsOwnTimeOfChange) {
    const action_t& a = GetParam();
    user_engine_home_t home({});
    const std::string folder = home.top.path() + "/mine";
    ASSERT_EQ(0, ::mkdir(folder.c_str(), 0755));
    const std::string path = folder + "/" + a.name + ".bin";
    std::ofstream(path) << content;
    // Access and change time are both set to own_time, nanoseconds included, so the check at the
    // end can tell it from any time the backup or the restore would give.
    const struct timespec times[2] = {own_time, own_time};
    ASSERT_EQ(0, ::utimensat(AT_FDCWD, path.c_str(), times, 0));

    EXPECT_TRUE(app_passes(home.path, {}, [&] {
        ASSERT_TRUE(run_until([] { return pel::pel_scanner->enabled(); }));
        pel::pel_main()->conf()->QuarantineKeep = true;
        pel::pel_scanner->result_report(path, {path + " infected with Test.Kavex.Virus"}, false,
                                        pel::scanned_file_t{pel::file_identity_t::of(path)});
        ASSERT_TRUE(queue_drained());
        ASSERT_TRUE(run_until([] { return pel::store_soon_t::all_stored(); }));
        give_to_user(home.path);
        give_to_user(folder);
        // Group before user: once the user ID is no longer root, setgid to another group would be
        // refused.
        ASSERT_EQ(0, setgid(kavex_test::other_uid));
        ASSERT_EQ(0, setuid(kavex_test::other_uid));

        ASSERT_TRUE(select_only(path));
        gtk_menu_item_activate(GTK_MENU_ITEM(page(a.item)));
        ASSERT_TRUE(journaled(pel::notify::info, "Scanner", path + a.done))
            << ::testing::PrintToString(journal_lines_naming(path));

        // Both figures are 1 << 30, that is 1073741824, set before the Quarantine page is shown.
        set_qu_free_space(1 << 30, 1 << 30);
        pel::pel_main()->switch_component("Quarantine");
        const std::string entry = pel_utils::base_name(path);
        ASSERT_TRUE(run_until([&] { return select_entry(entry); }));
        // The answerer lives to the end of the lambda, so it is in place when the restore asks; in
        // the Delete row it stays empty.
        std::unique_ptr<dialog_answer_t> overwrite;
        if (a.replaced)
            overwrite = std::make_unique<dialog_answer_t>(
                [](GtkDialog* d) { gtk_dialog_response(d, GTK_RESPONSE_YES); }, is_message_dialog);
        gtk_menu_item_activate(GTK_MENU_ITEM(pel::pel_main()->component("Quarantine")->get_widget("restore_menuitem")));
        // In the Cure row the overwrite sentence is appended to the path with no space between
        // them.
        ASSERT_TRUE(journaled(pel::notify::info, "Pelmora",
                              entry + " restored to " + path + (a.replaced ? "The existing file is overwritten." : "")))
            << ::testing::PrintToString(journal_lines_naming(path));
    }));
    // Checked after app_passes returns, on the file the restore left at the path.
    EXPECT_EQ(content, read_file(path));
    struct stat st;
    ASSERT_EQ(0, ::lstat(path.c_str(), &st));
    // Seconds and nanoseconds are compared apart; a fresh time would lie near the test's run, far
    // from 1500000000.
    EXPECT_EQ(own_time.tv_sec, st.st_mtim.tv_sec);
    EXPECT_EQ(own_time.tv_nsec, st.st_mtim.tv_nsec);
}

// Each instance is named by its row, as
// Actions/RestoredTimes.AFileRestoredFromItsBackupGetsBackItsOwnTimeOfChange/delete.
INSTANTIATE_TEST_SUITE_P(Actions, RestoredTimes, ::testing::ValuesIn(actions),
                         [](const ::testing::TestParamInfo<action_t>& info) { return std::string(info.param.name); });
