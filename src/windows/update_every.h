#pragma once
// The control that chooses how often the updater runs: automatic, every N
// units, or never. Its value is (mode, minutes): mode 0 automatic, 1 every
// `minutes` minutes, -1 disabled. Copies share one control.
#include <utility>

#include <boost/shared_ptr.hpp>
#include <gtk/gtk.h>

namespace pel {

class update_every_t {
public:
    struct impl;

    // None of the widgets is owned. Emits "toggled" once on each radio button
    // so that the form's handlers following them run, fills the unit combo
    // box and shows (0, 0).
    update_every_t(GtkRadioButton* auto_radio, GtkRadioButton* every_radio, GtkRadioButton* disable_radio,
                   GtkSpinButton* count, GtkComboBox* unit);

    std::pair<int, int> get() const;
    // Shows the minutes in the largest unit that holds them exactly.
    void set(std::pair<int, int> value);

    // The widgets, for the settings binding.
    GtkRadioButton* auto_radio() const;
    GtkRadioButton* every_radio() const;
    GtkRadioButton* disable_radio() const;
    GtkSpinButton* count_spin() const;
    GtkComboBox* unit_combobox() const;

private:
    boost::shared_ptr<impl> impl_;
};

} // namespace pel
