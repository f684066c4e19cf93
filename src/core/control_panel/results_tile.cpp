/*
 * Shows how many threats the Results page still holds unprocessed in the tile's bubble, and opens
 * that page when the tile's button is clicked.
 */
#include "core/control_panel/results_tile.h"

#include <string>

#include "core/main_window_handlers.h"
#include "core/pel_main.h"
#include "threats/results.h"

namespace pel {

panel_results_t::panel_results_t(const glade_xml_t& xml)
    : panel_widget_if(xml, "button8", "results_notify_area", "results_notify_label", nullptr, nullptr) {
    set_label("");
}

void panel_results_t::update() {
    const int count = pel_main()->results()->number_of_notifies();
    // Zero hides the bubble; 3 shows "3".
    set_label(count != 0 ? std::to_string(count) : std::string());
}

void panel_results_t::clicked() {
    pel_main()->switch_component("Results");
    pel_activate_button("togglebutton6");
}

} // namespace pel
