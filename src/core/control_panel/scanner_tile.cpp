#include "core/control_panel/scanner_tile.h"

#include <libintl.h>

#include <string>

#include "core/kavexd_start.h"
#include "core/main_window_handlers.h"
#include "core/pel_main.h"
#include "core/scan_gate.h"
#include "base/switcher.h"
#include "scanner/pel_scanner.h"
#include "scanner/scan_page.h"

namespace pel {

panel_scanner_t::panel_scanner_t(const glade_xml_t& xml)
    : panel_widget_if(xml, "button5", "scanner_notify_area", "scanner_notify_label", "scanner_status_label",
                      "scanner_block_label"),
      block_(xml, "scanner_block_area", "button5") {
    set_label("");
}

void panel_scanner_t::update() {
    const bool scanning = pel_scanner->is_active();
    // Without its daemon the scanner cannot scan, whatever it last did.
    const bool available = daemon_available();
    std::string status;
    if (scanning)
        status = pel_scanner->is_paused() ? gettext("Scanner is paused") : gettext("Scanner is running");
    else if (!available)
        status = gettext("Scanner is not available");
    set_status(status);
    // A scan already running stays reachable even without the right.
    block_.set_block(*this, !scanning && scan_refusal() == scan_refusal_t::not_allowed);
    int count = 0;
    try {
        count = pel_main()->sc_results()->number_of_notifies();
    } catch (const switcher_except_t&) {
        // The page is busy changing its list; the next refresh counts.
    }
    set_label(count != 0 ? std::to_string(count) : available ? std::string() : std::string("!"));
}

void panel_scanner_t::clicked() {
    // After a failed start the daemon is tried again, as Start would.
    if (daemon_state() == daemon_state_t::failed)
        check_daemon();
    pel_main()->switch_component("Scanner Panel");
    pel_activate_button("togglebutton3");
}

} // namespace pel
