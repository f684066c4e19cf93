/*
 * Reads and writes the updater's schedule as a (mode, minutes) pair over three radio buttons, a
 * count spin button and a unit combo box. get multiplies the count by the chosen unit's minutes;
 * set shows the pair with the minutes split by period_in_units. The impl holds only the widget
 * pointers, shared by copies.
 */
#include "windows/update_every.h"

#include <libintl.h>

#include <stdexcept>

#include "base/gtk_thread_check.h"
#include "windows/update_schedules.h"

namespace pel {

namespace {

// Minutes in one unit, indexed as the combo's entries are appended: minutes, hours, days (60 ×
// 24), weeks (1440 × 7).
const int minutes_per_unit[] = {1, 60, 1440, 10080};

bool active(GtkRadioButton* radio) { return gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(radio)) != FALSE; }

} // namespace

struct update_every_t::impl {
    GtkRadioButton* auto_radio;
    GtkRadioButton* every_radio;
    GtkRadioButton* disable_radio;
    GtkSpinButton* count;
    GtkComboBox* unit;
};

update_every_t::update_every_t(GtkRadioButton* auto_radio, GtkRadioButton* every_radio, GtkRadioButton* disable_radio,
                               GtkSpinButton* count, GtkComboBox* unit)
    : impl_(new impl{auto_radio, every_radio, disable_radio, count, unit}) {
    PEL_ASSERT_GTK_THREAD();
    gtk_toggle_button_toggled(GTK_TOGGLE_BUTTON(auto_radio));
    gtk_toggle_button_toggled(GTK_TOGGLE_BUTTON(every_radio));
    gtk_toggle_button_toggled(GTK_TOGGLE_BUTTON(disable_radio));
    gtk_combo_box_append_text(unit, gettext("minutes"));
    gtk_combo_box_append_text(unit, gettext("hours"));
    gtk_combo_box_append_text(unit, gettext("days"));
    gtk_combo_box_append_text(unit, gettext("weeks"));
    set(std::make_pair(0, 0));
}

std::pair<int, int> update_every_t::get() const {
    // The every radio wins, then auto; when neither is active the mode is -1, as for disabled.
    const int mode = active(impl_->every_radio) ? 1 : active(impl_->auto_radio) ? 0 : -1;
    const gint index = gtk_combo_box_get_active(impl_->unit);
    // An index out of range, such as -1 when nothing is active, would read past minutes_per_unit.
    if (index < 0 || index > 3)
        throw std::logic_error("update_every_t: no unit is active");
    const int count = static_cast<int>(gtk_spin_button_get_value(impl_->count));
    // The spin value is truncated to an int; 2 with hours (index 1) gives 120 minutes.
    return std::make_pair(mode, count * minutes_per_unit[index]);
}

void update_every_t::set(std::pair<int, int> value) {
    PEL_ASSERT_GTK_THREAD();
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(impl_->every_radio), value.first == 1);
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(impl_->auto_radio), value.first == 0);
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(impl_->disable_radio), value.first == -1);
    // 10080 becomes 168 hours, then 7 days, then 1 week; 90 stays 90 minutes since it is not a
    // whole number of hours.
    const period_in_units_t shown = period_in_units(value.second);
    gtk_spin_button_set_value(impl_->count, shown.count);
    gtk_combo_box_set_active(impl_->unit, shown.unit);
}

GtkRadioButton* update_every_t::auto_radio() const { return impl_->auto_radio; }
GtkRadioButton* update_every_t::every_radio() const { return impl_->every_radio; }
GtkRadioButton* update_every_t::disable_radio() const { return impl_->disable_radio; }
GtkSpinButton* update_every_t::count_spin() const { return impl_->count; }
GtkComboBox* update_every_t::unit_combobox() const { return impl_->unit; }

} // namespace pel
