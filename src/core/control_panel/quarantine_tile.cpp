#include "core/control_panel/quarantine_tile.h"

#include "core/main_window_handlers.h"
#include "core/pel_main.h"

namespace pel {

// No bubble, status line or block: nothing to show or forbid.
panel_quarantine_t::panel_quarantine_t(const glade_xml_t& xml)
    : panel_widget_if(xml, "button6", nullptr, nullptr, nullptr, nullptr) {}

void panel_quarantine_t::update() {}

void panel_quarantine_t::clicked() {
    pel_main()->switch_component("Quarantine");
    pel_activate_button("togglebutton5");
}

} // namespace pel
