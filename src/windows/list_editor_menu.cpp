/*
 * Drives the one pop-up menu that the list editors share. Each item is bound once and acts on
 * whatever editor current_ holds when it is activated. show_menu records the editor, sets Choose
 * and Remove from it and pops the menu up. Until the first show_menu, current_ is null and every
 * item does nothing.
 */
#include "windows/list_editor_menu.h"

#include "base/glade_xml.h"
#include "base/gtk_thread_check.h"
#include "windows/list_editor.h"

namespace pel {

one_useful_class_t::one_useful_class_t(const glade_xml_t& xml)
    : xml_(xml),
      add_(xml.get("menuitem_add")),
      choose_(xml.get("menuitem_choose")),
      remove_(xml.get("menuitem_remove")) {
    // The editor is read when the item is activated, not when it is
    // connected: one menu serves both lists.
    items_.add_handler(GTK_MENU_ITEM(add_), [this] {
        if (current_)
            current_->add();
    });
    items_.add_handler(GTK_MENU_ITEM(choose_), [this] {
        if (current_)
            current_->choose();
    });
    items_.add_handler(GTK_MENU_ITEM(remove_), [this] {
        if (current_)
            current_->remove();
    });
}

void one_useful_class_t::show_menu(list_editor_t* editor) {
    PEL_ASSERT_GTK_THREAD();
    // The menu widget is looked up on the first show only and then reused.
    if (!menu_)
        menu_ = GTK_MENU(xml_.get("list_editor_menu"));
    current_ = editor;
    gtk_widget_set_sensitive(choose_, editor->can_choose());
    gtk_widget_set_sensitive(remove_, editor->number_of_selected() >= 1);
    gtk_menu_popup(menu_, nullptr, nullptr, nullptr, nullptr, 0, gtk_get_current_event_time());
}

} // namespace pel
