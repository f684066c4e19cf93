#pragma once
// The pop-up menu the settings window's list editors share: Add, Choose and
// Remove act on the editor the menu was last shown for.
#include <boost/shared_ptr.hpp>
#include <gtk/gtk.h>

#include "base/pel_menu_items.h"

namespace pel {

class glade_xml_t;
class list_editor_t;

class one_useful_class_t {
public:
    // The form holds "list_editor_menu" with "menuitem_add",
    // "menuitem_choose" and "menuitem_remove".
    explicit one_useful_class_t(const glade_xml_t& xml);
    one_useful_class_t(const one_useful_class_t&) = delete;
    one_useful_class_t& operator=(const one_useful_class_t&) = delete;

    // Pops the menu up at the pointer for `editor` (never null).
    void show_menu(list_editor_t* editor);

private:
    const glade_xml_t& xml_;
    list_editor_t* current_ = nullptr;
    pel_menu_items_t items_;
    GtkWidget* add_;
    GtkWidget* choose_;
    GtkWidget* remove_;
    GtkMenu* menu_ = nullptr;
};

} // namespace pel
