#pragma once
// The Add, Choose and Remove buttons under one list editor of the settings
// window: each calls the editor, and Choose and Remove are sensitive only
// when the selection allows them. A note beside them says why a selected
// row that always stays cannot be removed.
#include <boost/signals2/connection.hpp>
#include <gtk/gtk.h>

#include "base/gsignals_holder.h"

namespace pel {

class list_editor_t;

class list_editor_buttons_t {
public:
    // Nothing is owned; the editor and the buttons outlive this.
    list_editor_buttons_t(list_editor_t* editor, GtkWidget* add_button, GtkWidget* choose_button,
                          GtkWidget* remove_button, GtkWidget* fixed_note);
    list_editor_buttons_t(const list_editor_buttons_t&) = delete;
    list_editor_buttons_t& operator=(const list_editor_buttons_t&) = delete;

private:
    void update_sensitivity();
    static void add_clicked(GtkButton*, list_editor_buttons_t* self);
    static void choose_clicked(GtkButton*, list_editor_buttons_t* self);
    static void remove_clicked(GtkButton*, list_editor_buttons_t* self);

    list_editor_t* editor_;
    GtkWidget* add_;
    GtkWidget* choose_;
    GtkWidget* remove_;
    GtkWidget* fixed_note_;
    gsignals_holder_t signals_;
    boost::signals2::scoped_connection selection_;
};

} // namespace pel
