#pragma once
// In the running program: the question for root's password answered as an
// administrator answers it (su, the answer not kept) or cancelled, and the
// rows of the Quarantine page.
#include <string>

#include <gtk/gtk.h>

#include "app_child.h"
#include "base/component.h"
#include "core/pel_main.h"
#include "result_lists.h"
#include "scanner/pel_scanner.h"
#include "tree_rows.h"
#include "user_engine_home.h"

namespace app_test {

// Answers root's question once it is up, or cancels it; false when it
// never came up.
inline bool answer_root(bool answers = true) {
    if (!run_until([] { return visible(widget("su_dialog")); }))
        return false;
    if (!answers) {
        gtk_button_clicked(GTK_BUTTON(widget("su_cancel_button")));
        return true;
    }
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(widget("su_radiobutton")), TRUE);
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(widget("su_save_checkbutton")), FALSE);
    gtk_button_clicked(GTK_BUTTON(widget("su_ok_button")));
    return true;
}

// A threat at `path` the scanner reports, moved to the Quarantine from the
// scan page by root, its question answered; back once the row says so.
// Called under ASSERT_NO_FATAL_FAILURE.
inline void move_as_root(const std::string& path) {
    ASSERT_TRUE(run_until([] { return pel::pel_scanner->enabled(); }));
    pel::pel_scanner->result_report(path, {path + " infected with Test.Kavex.Virus"}, false,
                                    pel::scanned_file_t{pel::file_identity_t::of(path)});
    ASSERT_TRUE(queue_drained());
    ASSERT_TRUE(select_only(path)) << "no row " << path;
    gtk_menu_item_activate(GTK_MENU_ITEM(page("popup_menuitem_quarantine")));
    ASSERT_TRUE(answer_root());
    ASSERT_TRUE(run_until([&] { return action_of(list_rows("Results"), path) == "moved"; }));
    ASSERT_TRUE(queue_drained());
}

inline GtkWidget* quarantine_page(const char* name) {
    return pel::pel_main()->component("Quarantine")->get_widget(name);
}

// Selects the Quarantine page's row of this stored name alone.
inline bool select_stored(const std::string& name) {
    GtkTreeView* tree = GTK_TREE_VIEW(quarantine_page("quarantine_treeview"));
    GtkTreeSelection* selection = gtk_tree_view_get_selection(tree);
    gtk_tree_selection_unselect_all(selection);
    GtkTreeModel* model = gtk_tree_view_get_model(tree);
    bool found = false;
    kavex_test::each_row(model, [&](GtkTreeIter* it) {
        if (kavex_test::cell_text(model, it, 1) == name) {
            gtk_tree_selection_select_iter(selection, it);
            found = true;
        }
    });
    return found;
}

} // namespace app_test
