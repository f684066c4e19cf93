#pragma once
// The tree in which the user picks what to scan: the predefined path lists,
// the home directory and the folders the user added by hand or by dropping
// them on the tree. The added folders are kept in the per-user file
// ".multi_tree". A handle: copies share one tree.
#include <string>
#include <vector>

#include <boost/shared_ptr.hpp>
#include <boost/signals2/signal.hpp>
#include <gtk/gtk.h>

#include "scanner/dir_tree.h"

namespace pel {

class path_selecting_rules_t;
class pel_conf_t;

class multi_dir_tree_t {
public:
    struct impl;

    // `conf` (see dir_tree_t) must outlive the tree.
    multi_dir_tree_t(GtkTreeView* view, pel_conf_t& conf);

    // A top-level row for the path (none when it cannot be resolved); the
    // path is kept in the file either way.
    void add_path(const std::string& path);
    // Removes the selected added row and forgets one entry of its path.
    void remove_selected();
    // Ticks by the rules; `editable` decides whether the user may change them.
    void select(const path_selecting_rules_t& rules, bool editable);
    std::vector<std::string> get_pathes() const;
    // Clears the highlight of the selected row; the ticks stay.
    void unselect_tree_rows();
    bool row_selected() const;
    void collapse_all();
    void set_show_hidden(bool show);
    GtkTreeView* get_tree() const;

private:
    boost::shared_ptr<impl> impl_;

public:
    // The ticks changed; the argument is get_pathes().
    dir_tree_t::changed_signal_t& changed;
    dir_tree_t::popup_signal_t& popup_requested;
};

} // namespace pel
