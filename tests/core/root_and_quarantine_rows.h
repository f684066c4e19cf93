#pragma once
// In the running program: the question for root's password answered as an
// administrator answers it (su, the answer not kept) or cancelled, and the
// rows of the Quarantine page.
#include <string>

#include <gtk/gtk.h>

#include "app_child.h"
#include "base/component.h"
#include "core/pel_main.h"
#include "tree_rows.h"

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
