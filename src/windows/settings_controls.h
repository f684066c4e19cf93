#pragma once
// Every control of the settings window bound to the configuration value it
// edits, one row per binding, in the order the window's group holds them.
// Loading, taking back, "changed", Apply and following a store made
// elsewhere are written once over the rows.
#include <string>
#include <vector>

#include <boost/function.hpp>
#include <boost/shared_ptr.hpp>

#include "windows/widget_t.h"

namespace pel {

class glade_xml_t;
class list_editor_buttons_t;
class one_useful_class_t;
class pel_conf_t;
class warlin_conf_t;

// When the window fills a row from the configuration: the page groups are
// filled only while their pages may be edited (or when forced).
enum class fill_group_t { monitor, scanner, updater, always, never };

// A row never holds a value of its own beyond what the person typed: it was
// filled from what is stored, and it knows that stored value, so that a store
// made elsewhere reaches every row the person left alone, and every row whose
// stored value moved under an edit.
struct settings_row_t {
    fill_group_t group;
    boost::shared_ptr<widget_if> binding;
    // Configuration into the control; empty for a row nothing fills.
    boost::function<void(const warlin_conf_t&, const pel_conf_t&)> fill;
    // Control into the configuration; empty for a row bound to nothing.
    boost::function<void(warlin_conf_t&, pel_conf_t&)> take;
    // Keeps the configuration's value as the one the row was filled from.
    boost::function<void(const warlin_conf_t&, const pel_conf_t&)> keep_filled_from;
    // Whether the configuration's value differs from the one kept.
    boost::function<bool(const warlin_conf_t&, const pel_conf_t&)> moved_since_filled;

    // Shows what is stored, as not edited. A value the row cannot show
    // leaves it showing none and throws, once the row is in that state.
    void refill(const warlin_conf_t& warlin, const pel_conf_t& main) const;
    // After a store, whether the row is to be filled again: the person has
    // not edited it, or its stored value changed under the edit. Any other
    // edit stays.
    bool follows_store(const warlin_conf_t& warlin, const pel_conf_t& main) const;
};

class settings_controls_t {
public:
    typedef widget_t<update_every_t, update_every_value_t> schedule_binding_t;
    typedef widget_t<sounds_view_t, string_list_t> sounds_binding_t;

    // Builds the program's own controls on the form's widgets and binds every
    // row. The list editors' right button pops `menu` up; the scan-target
    // tree follows the scanner exclusions of `conf`, which outlives it.
    settings_controls_t(const glade_xml_t& xml, one_useful_class_t& menu, pel_conf_t& conf);
    ~settings_controls_t();
    settings_controls_t(const settings_controls_t&) = delete;
    settings_controls_t& operator=(const settings_controls_t&) = delete;

    const std::vector<settings_row_t>& rows() const { return rows_; }
    // The rows of one fill group, in table order.
    std::vector<settings_row_t> rows_of(fill_group_t group) const;

    // The updater schedule, which Apply installs before anything is stored.
    boost::shared_ptr<schedule_binding_t> updater_schedule() const { return updater_schedule_; }
    // The sounds page, which the sound player and the pop-ups read.
    boost::shared_ptr<sounds_binding_t> sounds() const { return sounds_; }

    struct owned_t;

private:
    void bind_rows(const glade_xml_t& xml);

    boost::shared_ptr<owned_t> owned_;
    std::vector<settings_row_t> rows_;
    boost::shared_ptr<schedule_binding_t> updater_schedule_;
    boost::shared_ptr<sounds_binding_t> sounds_;
};

} // namespace pel
