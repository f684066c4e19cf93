#include "windows/list_editor_buttons.h"

#include "windows/list_editor.h"
#include "base/logged_call.h"

namespace pel {

list_editor_buttons_t::list_editor_buttons_t(list_editor_t* editor, GtkWidget* add_button, GtkWidget* choose_button,
                                             GtkWidget* remove_button)
    : editor_(editor), add_(add_button), choose_(choose_button), remove_(remove_button) {
    selection_ = editor_->on_selection_changed.connect([this] { update_sensitivity(); });
    signals_.connect(add_, "clicked", add_clicked, this);
    signals_.connect(choose_, "clicked", choose_clicked, this);
    signals_.connect(remove_, "clicked", remove_clicked, this);
    update_sensitivity();
}

void list_editor_buttons_t::update_sensitivity() {
    const int selected = editor_->number_of_selected();
    gtk_widget_set_sensitive(choose_, selected == 1);
    gtk_widget_set_sensitive(remove_, selected >= 1);
}

void list_editor_buttons_t::add_clicked(GtkButton*, list_editor_buttons_t* self) {
    logged_call([self] { self->editor_->add(); });
}

void list_editor_buttons_t::choose_clicked(GtkButton*, list_editor_buttons_t* self) {
    logged_call([self] { self->editor_->choose(); });
}

void list_editor_buttons_t::remove_clicked(GtkButton*, list_editor_buttons_t* self) {
    logged_call([self] { self->editor_->remove(); });
}

} // namespace pel
