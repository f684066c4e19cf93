#pragma once
// A settings control for a list of excluded paths: a one-column list, a
// combo box entry in which the selected path is typed or chosen, and the
// open, plus and minus buttons. An empty list shows one placeholder row.
#include <string>
#include <vector>

#include <boost/shared_ptr.hpp>
#include <gtk/gtk.h>

namespace pel {

class pathes_view_t {
public:
    struct impl;

    pathes_view_t(GtkTreeView* tree, GtkComboBoxEntry* entry, GtkButton* open, GtkButton* plus, GtkButton* minus);

    // Replaces the rows with the items trimmed; blank items are left out.
    void set(const std::vector<std::string>& items);
    // The rows in order, without blank rows and the placeholder.
    std::vector<std::string> get() const;
    GtkTreeView* get_treeview() const;

private:
    boost::shared_ptr<impl> impl_;
};

} // namespace pel
