/*
 * Keeps items_ as a copy of the widget's rows in the same order, so a row's position in the widget
 * is its index in items_. Lookups translate the caller's term with tr() before comparing, and
 * get_active turns the shown text back with untr().
 */
#include "base/combobox.h"

#include <algorithm>

#include "base/pel_translator.h"

namespace pel {

combobox_t::combobox_t(GtkComboBox* combo) : combo_(combo) {}

combobox_t::ptr_t combobox_t::create(GtkWidget* combo) { return ptr_t(new combobox_t(GTK_COMBO_BOX(combo))); }

void combobox_t::append(const std::string& text) {
    gtk_combo_box_append_text(combo_, text.c_str());
    items_.push_back(text);
}

void combobox_t::set_active(const std::string& term) {
    // With duplicate texts, the first matching row is activated.
    const std::vector<std::string>::const_iterator found = std::find(items_.begin(), items_.end(), tr()->tr(term));
    if (found != items_.end())
        gtk_combo_box_set_active(combo_, static_cast<gint>(found - items_.begin()));
}

bool combobox_t::offers(const std::string& term) const {
    return std::find(items_.begin(), items_.end(), tr()->tr(term)) != items_.end();
}

void combobox_t::remove(std::size_t position) {
    // An out-of-range position is ignored, which leaves both the widget and items_ unchanged.
    if (position >= items_.size())
        return;
    gtk_combo_box_remove_text(combo_, static_cast<gint>(position));
    items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(position));
}

std::string combobox_t::get_active() const {
    const gint row = gtk_combo_box_get_active(combo_);
    if (row < 0 || static_cast<std::vector<std::string>::size_type>(row) >= items_.size())
        return std::string();
    return tr()->untr(items_[static_cast<std::vector<std::string>::size_type>(row)]);
}

} // namespace pel
