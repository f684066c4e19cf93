#pragma once
// The directory tree's state and GTK handlers, behind the dir_tree_t handle.
#include <string>
#include <vector>

#include <boost/shared_ptr.hpp>
#include <boost/signals2/connection.hpp>
#include <gtk/gtk.h>

#include "base/gsignals_holder.h"
#include "base/pel_tree_if.h"
#include "scanner/dir_tree.h"
#include "scanner/path_selecting_rules.h"

namespace pel {

struct dir_tree_t::impl : public pel_tree_if {
    // The columns of the store.
    enum column_t {
        col_ticked,
        col_icon,
        col_text,
        col_path, // empty on list rows and placeholders
        col_list, // the path_list_t of a list row, else null
        col_remote,
        col_inconsistent,
        col_size,
        col_fixed,
        col_count
    };

    impl(GtkTreeView* view, const pel_conf_t& conf);
    ~impl() override;

    void init_tree() override;

    // Rows.
    bool append_to_iter(GtkTreeIter* parent, const std::string& path, GtkTreeIter* out = nullptr);
    void append_placeholder(GtkTreeIter* parent);
    bool create_children(GtkTreeIter* iter);
    void clear_for_iter(GtkTreeIter* iter);
    void add_root_path_list(const boost::shared_ptr<path_list_t>& list, bool remote);
    void add_root_path(const std::string& path, const std::string& title, bool fixed);
    std::string remove_selected();
    void update_tree();
    void collapse_all();

    // Ticks.
    void select(const path_selecting_rules_t& rules);
    std::vector<std::string> get_selected() const;
    void on_row_activated(GtkTreePath* tree_path);
    void update_pathes_and_marked();
    void set_marked(GtkTreeIter* iter);
    void mark_all();
    void uncheck_all();
    std::vector<GtkTreeIter> get_iters_with_children_pathes(const std::string& path, bool remote);
    std::vector<GtkTreeIter> get_iters_with_parent_pathes(const std::string& path, bool remote);
    void emit_changed();

    // Row contents.
    GtkTreeModel* model() const { return GTK_TREE_MODEL(store_); }
    std::string string_at(GtkTreeIter* iter, int column) const;
    bool bool_at(GtkTreeIter* iter, int column) const;
    path_list_t* list_at(GtkTreeIter* iter) const;
    std::vector<GtkTreeIter> all_iters() const;
    std::vector<GtkTreeIter> top_iters() const;
    bool excluded_in_settings(const std::string& path) const;

    // GTK handlers.
    static void renderer_toggled(GtkCellRendererToggle*, gchar* path_string, impl* self);
    static gboolean on_key_press(GtkWidget*, GdkEventKey* event, impl* self);
    static void on_row_expanded(GtkTreeView* view, GtkTreeIter* iter, GtkTreePath* path, impl* self);
    static gboolean on_button_pressed(GtkWidget*, GdkEventButton* event, impl* self);
    static void cell_data_func(GtkTreeViewColumn*, GtkCellRenderer* renderer, GtkTreeModel* model, GtkTreeIter* iter,
                               gpointer data);

    // The settings whose scanner exclusions the tree follows.
    const pel_conf_t& conf;
    changed_signal_t changed;
    popup_signal_t popup_requested;
    path_selecting_rules_t rules;
    bool sensitive = true;
    bool show_hidden = false;
    // The lists shown at the top; the rows point into them.
    std::vector<boost::shared_ptr<path_list_t>> lists;
    boost::signals2::scoped_connection settings_connection;
    gulong row_expanded_id = 0;
    // The column and renderer that carry the cell data function, which is
    // taken back when the tree goes.
    GtkTreeViewColumn* path_column = nullptr;
    GtkCellRenderer* toggle = nullptr;
    // Last, so that the GTK handlers are gone before anything they use.
    gsignals_holder_t signals;
};

} // namespace pel
