#pragma once
// The list of the Quarantine page: one row per quarantined file, the lines
// of its scan report as sub-rows, several files selectable, and the page's
// menu on a right click.
#include <string>
#include <vector>

#include <boost/shared_ptr.hpp>
#include <boost/signals2/signal.hpp>

#include <gtk/gtk.h>

#include "quarantine/qu_file.h"
#include "quarantine/quarantine.h"
#include "windows/qu_seen_entries.h"

namespace pel {

class quarantine_view_t {
public:
    // Neither may be null.
    quarantine_view_t(GtkTreeView* tree, GtkMenu* menu);
    quarantine_view_t(const quarantine_view_t&) = delete;
    quarantine_view_t& operator=(const quarantine_view_t&) = delete;

    // Appends the rows of one record; the selection stays as it is.
    void add(const qu_file_t::qu_file_status_t& record);
    // Lists the entries in place of those listed, in time linear in their
    // number. The selection, the expanded rows and the entry at the top of
    // the view stay on the entries still listed (an entry is the same while
    // its stored file is, under the same name), as does the order the
    // person chose by a column's header; nothing else gets selected. The
    // selection signal is emitted once, after.
    void show_entries(const quarantine_t::file_list_t& list);
    void clear();
    // The names in the store of the selected files, in the order of the
    // list.
    std::vector<std::string> get_selected() const;
    // The selected files as their rows show them: for each, its stored file
    // as it was listed and its original path.
    qu_seen_entries_t get_chosen() const;

    // On every change of the selection: true while a file is selected.
    boost::signals2::signal<void(bool)> sig_selection_changed;

    class impl;

private:
    boost::shared_ptr<impl> impl_;
};

} // namespace pel
