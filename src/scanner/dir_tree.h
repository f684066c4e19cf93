#pragma once
// A tree view of scan targets with a tick box on every row: named path lists
// and single root paths at the top, the file system below them, read one
// level at a time as rows are expanded. Ticks spread down to the rows below
// and up as partial ticks, and follow a set of path-selection rules both
// ways. A handle: copies share one tree.
#include <string>
#include <vector>

#include <boost/shared_ptr.hpp>
#include <boost/signals2/signal.hpp>
#include <gtk/gtk.h>

namespace pel {

class path_list_t;
class path_selecting_rules_t;
class pel_conf_t;

class dir_tree_t {
public:
    struct impl;
    typedef boost::signals2::signal<void(const std::vector<std::string>&)> changed_signal_t;
    typedef boost::signals2::signal<void()> popup_signal_t;

    // `conf`, which must outlive the tree, holds the scanner's exclusions:
    // folders excluded there get no children, and the first level is read
    // again whenever the settings are stored.
    dir_tree_t(GtkTreeView* view, pel_conf_t& conf);

    // A top-level row whose children are the list's entries; `remote` marks
    // the row and everything below it as lying on remote file systems.
    void add_root_path_list(const boost::shared_ptr<path_list_t>& list, bool remote);
    // A top-level row for the resolved path, shown with `title`; a fixed row
    // is never removed by remove_selected. A path that cannot be resolved
    // adds nothing.
    void add_root_path(const std::string& path, const std::string& title, bool fixed);
    // Replaces the rules and every tick.
    void select(const path_selecting_rules_t& rules);
    // The ticked paths: the local ones, then the remote ones.
    std::vector<std::string> get_selected() const;
    // Removes the selected top-level row unless it is fixed; its path, or ""
    // when nothing was removed.
    std::string remove_selected();
    // Reads the first level under every top-level directory again.
    void update_tree();
    void collapse_all();
    // Both apply from the next change on (new children, the next tick).
    void set_show_hidden(bool show);
    void set_sensitive(bool sensitive);

private:
    boost::shared_ptr<impl> impl_;

public:
    // The ticks changed; the argument is get_selected().
    changed_signal_t& changed;
    // The right mouse button was released over the view.
    popup_signal_t& popup_requested;
};

} // namespace pel
