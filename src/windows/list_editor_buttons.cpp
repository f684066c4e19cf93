/*
 * Keeps the Add, Choose and Remove buttons and the note label in step with one list editor. The
 * constructor wires each button's click to the matching editor call, wrapped in logged_call. It
 * also re-evaluates sensitivity and the note whenever the editor reports a selection change.
 */
#include "windows/list_editor_buttons.h"

#include <libintl.h>

#include <string>
#include <vector>

#include "windows/list_editor.h"
#include "base/display_name.h"
#include "base/logged_call.h"
#include "base/text_utils.h"

namespace pel {

list_editor_buttons_t::list_editor_buttons_t(list_editor_t* editor, GtkWidget* add_button, GtkWidget* choose_button,
                                             GtkWidget* remove_button, GtkWidget* fixed_note)
    : editor_(editor), add_(add_button), choose_(choose_button), remove_(remove_button), fixed_note_(fixed_note) {
    // The scoped_connection in selection_ ends this subscription when this object is destroyed, so
    // the lambda's captured this is not called afterwards.
    selection_ = editor_->on_selection_changed.connect([this] { update_sensitivity(); });
    signals_.connect(add_, "clicked", add_clicked, this);
    signals_.connect(choose_, "clicked", choose_clicked, this);
    signals_.connect(remove_, "clicked", remove_clicked, this);
    // Run once here because no selection signal has fired yet; otherwise the buttons and note
    // would keep whatever state they had until the first selection change.
    update_sensitivity();
}

void list_editor_buttons_t::update_sensitivity() {
    // Change acts on one row alone: a row that stays beside it in the
    // selection leaves it nothing to do.
    gtk_widget_set_sensitive(choose_, editor_->can_choose());
    // number_of_selected counts only unprotected rows, so a selection of protected rows alone
    // leaves Remove insensitive.
    gtk_widget_set_sensitive(remove_, editor_->number_of_selected() >= 1);
    // The note keeps its line when empty: the buttons above it stay put.
    const std::vector<std::string> fixed = editor_->selected_fixed();
    const std::string note = fixed.empty()
                                 ? std::string()
                                 : pel_utils::fill_text(gettext("Always excluded, cannot be removed or changed: %s"),
                                                        pel_utils::to_str(fixed, ", "));
    // For example, with "/proc" and "/dev" selected, the joined list reads "/proc, /dev" in place
    // of the %s.
    gtk_label_set_text(GTK_LABEL(fixed_note_), pel_utils::display_name(note).c_str());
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
