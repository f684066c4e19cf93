#pragma once
// The list of result records shown as a tree: one top-level row per object,
// nested rows for what its report says about the object's parts. It answers
// which rows are selected, whether they can be cured and how many threats
// are still unprocessed, asks its page for a menu, and keeps its rows in a
// result-list file: every add() reaches it within seconds (see
// base/store_soon.h), clear() and store_results() at once, each written on
// the thread of the writer of the state files from a snapshot of the rows.
// GTK thread only.
#include <string>
#include <vector>

#include <boost/optional.hpp>
#include <boost/shared_ptr.hpp>
#include <boost/signals2/signal.hpp>

#include <gtk/gtk.h>

#include "kavexdc/parser/entry.h"
#include "threats/file_identity.h"
#include "threats/file_result.h"

namespace pel {

class results_treeview_t {
public:
    // One selected row.
    struct item_info_t {
        std::string name;
        std::string report;
        bool error = false;
        // The file the row's threat was found in, the only one an action
        // chosen on the row may act on; none when it is not known.
        boost::optional<file_identity_t> judged;
    };

    typedef boost::signals2::signal<void(bool)> selection_signal_t;
    typedef boost::signals2::signal<void(unsigned int, unsigned int)> popup_signal_t;

    // Reads the file at `path`; a damaged file is logged and the rows read
    // before the damage stay.
    results_treeview_t(GtkWidget* tree_view, const std::string& path);

    // Adds or replaces the rows of the record's path, which keep `judged`,
    // the file the record is about, in the file with them; true when the
    // path was new. With no entries only the Action text of an existing row
    // changes, and the row keeps its file.
    bool add(const file_result_t& record, const std::vector<kavex::parser::entry_t>& entries,
             const boost::optional<file_identity_t>& judged = boost::none);
    // One record per top-level row, in row order, with source 0.
    std::vector<file_result_t> all_results() const;
    std::vector<item_info_t> get_selected() const;
    // True when nothing is selected or a selected row is not an error row.
    bool check_curability_of_selected_items() const;
    // Top-level rows without action text that are not error rows.
    int number_of_notifies() const;
    // The path's row tells of a threat.
    bool holds_threat(const std::string& path) const;
    // The path's row waits for the user (it says of no action and is no
    // error) and shows this report.
    bool waits_with(const std::string& path, const std::string& report) const;
    // Shows the text in the Action column of the path's row, for now: the
    // row's record, and so the file, keep what they say. An empty text shows
    // the row's own again; so does any add() for the path.
    void show_action(const std::string& path, const std::string& text);
    void unselect_all();
    // Shows the page's menu of the selected rows, as sig_popup asked for
    // it: at the pointer for a button, below the selected row for a key
    // (button 0).
    void popup_menu(GtkMenu* menu, unsigned int button, unsigned int time) const;
    // Empties the list and rewrites the file at once.
    void clear();
    // Rewrites the file at once, after any write of it still under way, and
    // waits for it (a while at most).
    void store_results();

    class impl;

private:
    // Declared first: the signal references below are bound to it.
    boost::shared_ptr<impl> impl_;

public:
    // Copies share one implementation. Raised on every change of the
    // selection, true while a row is selected.
    selection_signal_t& sig_selection_changed;
    // Raised with the button and event time when the right button is
    // released over a selected top-level row, and with button 0 when the
    // menu is asked for from the keyboard (Menu, Shift+F10) while a row is
    // selected.
    popup_signal_t& sig_popup;
};

} // namespace pel
