#pragma once
// A tree view turned into an editable one-column list of paths: add through
// a chooser, replace through a chooser, edit in place, remove with Delete,
// and drop files from a file manager. The permanent exclusions ("/proc",
// "/dev") are kept from removal by selection and from replacement.
#include <string>
#include <vector>

#include <boost/shared_ptr.hpp>
#include <boost/signals2/signal.hpp>
#include <gtk/gtk.h>

namespace pel {

class list_editor_t {
public:
    struct impl;
    typedef boost::signals2::signal<void(list_editor_t*)> popup_signal_t;
    typedef boost::signals2::signal<void()> void_signal_t;

    explicit list_editor_t(GtkTreeView* view);
    list_editor_t(const list_editor_t&) = delete;
    list_editor_t& operator=(const list_editor_t&) = delete;

    // Replaces the rows; empty items are skipped. Emits no on_changed.
    void set_list(const std::vector<std::string>& items);
    // The rows in order, empty texts left out.
    std::vector<std::string> get_list() const;
    // Selected rows that are not protected.
    int number_of_selected() const;
    // The texts of the selected rows that are protected, in row order.
    std::vector<std::string> selected_fixed() const;
    // A directory from the chooser, appended and selected alone.
    void add();
    // With exactly one unprotected row selected: a directory from the chooser
    // replaces its text.
    void choose();
    // Whether choose() would act: one row selected, and not a protected one.
    bool can_choose() const;
    // Removes the selected unprotected rows.
    void remove();

private:
    boost::shared_ptr<impl> impl_;

public:
    // The right mouse button was released over the list.
    popup_signal_t& on_popup;
    // The user changed the list.
    void_signal_t& on_changed;
    void_signal_t& on_selection_changed;
};

} // namespace pel
