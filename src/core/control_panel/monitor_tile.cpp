/*
 * Drives the monitor's tile: each refresh reads the monitor's status, publishes it to the tray,
 * and sets the button, the bubble and the block, while a click stops a running monitor or starts a
 * stopped one after checking the rights. A start sets m_starting and m_start_time, which hold back
 * the refresh's "Enable" and "!" for a grace period so a monitor still coming up is not reported
 * as stopped. The block follows the right that matters for the current state: stopping while
 * running, starting otherwise.
 */
#include "core/control_panel/monitor_tile.h"

#include <syslog.h>
#include <libintl.h>

#include "agent/agent.h"
#include "conf/rights.h"
#include "base/glade_xml.h"
#include "conf/pel_conf.h"
#include "core/monitor_signals.h"
#include "core/pel_main.h"
#include "monitor/warlin_api.h"
#include "log/pel_log.h"
#include "journal/journal.h"

namespace pel {

namespace {

// The source name every refusal and failure of this tile is journaled under.
const char* const component = "Warlin Guard";

// A start attempt gets this long before a refresh that still sees the
// monitor stopped offers the start again.
const time_t start_grace_seconds = 10;

} // namespace

panel_warlin_t::panel_warlin_t(const glade_xml_t& xml)
    : panel_widget_if(xml, "button2", "warlin_notify_area", "warlin_notify_label", "warlin_status_label",
                      "warlin_block_label"),
      button_(xml.get("button2")),
      block_(xml, "warlin_block_area", "button2") {
    // Hides the bubble until the first refresh fills it.
    set_label("");
}

void panel_warlin_t::set_button(bool sensitive, const char* text) {
    gtk_widget_set_sensitive(button_, sensitive);
    gtk_button_set_label(GTK_BUTTON(button_), text);
}

void panel_warlin_t::update() {
    warlin_api_t* api = pel_main()->warlin_api();
    const int s = api->get_status();
    const bool running = s == warlin_api_t::user_running;
    pel_main()->tray_status.warlin_running = running;
    pel_main()->update_tray();
    // Running, or an api that is not enabled, both show "Disable" with no bubble or status, and
    // end any pending start.
    if (running || !api->enabled()) {
        set_button(true, gettext("Disable"));
        set_label("");
        set_status("");
        m_starting = false;
    } else if (!m_starting || time(nullptr) - m_start_time > start_grace_seconds) {
        set_button(true, gettext("Enable"));
        set_label("!");
    }
    const pel_rights::rights_t& rights = pel_main()->conf()->get_rights();
    // Running blocks without the stop right; stopped blocks without the run right.
    block_.set_block(*this, !rights.get(running ? pel_rights::stop_linux_warlin : pel_rights::run_linux_warlin));
}

void panel_warlin_t::clicked() {
    warlin_api_t* api = pel_main()->warlin_api();
    const int s = api->get_status();
    // In this mode the rights are fetched again before the check; if that fails, it is logged and
    // the rights already held decide.
    if (agent()->get_es_mode()) {
        try {
            agent()->update_rights();
        } catch (const std::exception& e) {
            PEL_LOG(LOG_WARNING, "cannot update rights - " << e.what());
        }
    }
    const pel_rights::rights_t& rights = pel_main()->conf()->get_rights();
    if (s == warlin_api_t::user_running) {
        if (!rights.get(pel_rights::stop_linux_warlin)) {
            journal()->mess(notify::errors, component, gettext("You are not allowed to stop Warlin Guard."));
            return;
        }
        // The next refresh gives the button back; at once when the monitor
        // could not be stopped, which the journal says.
        set_button(false, gettext("Stopping..."));
        if (!stop_monitor(*api, false))
            set_button(true, gettext("Disable"));
        return;
    }
    if (rights.get(pel_rights::run_linux_warlin))
        try_to_start(false);
    else
        journal()->mess(notify::errors, component, gettext("You are not allowed to start Warlin Guard."));
}

void panel_warlin_t::try_to_start(bool quiet) {
    warlin_api_t* api = pel_main()->warlin_api();
    // Only this status leads to a start; any other non-running status means the main process is
    // missing.
    if (api->get_status() == warlin_api_t::user_stopped) {
        set_button(false, gettext("Starting..."));
        m_starting = true;
        m_start_time = time(nullptr);
        // A monitor that holds the pid file but does not answer goes first.
        stop_monitor(*api, true);
        api->start();
        // The button is usable again at once; the grace period keeps the next refreshes from
        // marking the tile "!" while the monitor comes up.
        set_button(true, gettext("Enable"));
        return;
    }
    if (!quiet)
        journal()->mess(notify::errors, component,
                        gettext("Main process for Kavex WarlinGuard file monitor is not running.\n"
                                "Please execute service kavex-warlin"));
}

} // namespace pel
