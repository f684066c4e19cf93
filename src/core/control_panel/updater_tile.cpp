/*
 * Drives the updater's tile: each refresh reads the bases' timestamp, classifies its age, and from
 * that sets the status line, the bubble, the tray's bases flag and, in central-protection mode,
 * the block. The button's label does not follow refreshes but the updater's start and finish
 * signals, connected in the constructor; the state they leave in m_active decides whether a click
 * cancels or starts an update.
 */
#include "core/control_panel/updater_tile.h"

#include <libintl.h>

#include <ctime>
#include <string>

#include "agent/agent.h"
#include "base/glade_xml.h"
#include "base/kavex_bases.h"
#include "base/text_utils.h"
#include "base/values.h"
#include "core/pel_main.h"
#include "core/pel_update.h"

namespace pel {

panel_updater_t::panel_updater_t(const glade_xml_t& xml)
    : panel_widget_if(xml, "button7", "updater_notify_area", "updater_notify_label", "updater_status_label",
                      "updater_block_label"),
      block_(xml, "updater_block_area", "button7") {
    set_label("");
    pel_update_t* updater = pel_main()->updater();
    // The scoped connections end with the tile, so neither lambda can run on a destroyed tile.
    started_ = updater->sig_started.connect([this] { update_button(); });
    finished_ = updater->sig_finished.connect([this] { update_button(); });
}

void panel_updater_t::update() {
    const time_t t = kavex_bases::get_time(values::bases_timestamp());
    const int a = kavex_bases::get_state(t);
    // A zero timestamp gives an empty time after the state text.
    const std::string when = t != 0 ? pel_utils::get_format_local_time("%Y/%m/%d %k:%M", t) : std::string();
    const char* state = nullptr;
    switch (a) {
    case kavex_bases::bases_fresh:
        state = gettext("Last update");
        break;
    case kavex_bases::bases_future:
        state = gettext("Check system clock. Last update time is in future");
        break;
    default:
        state = gettext("Virus databases are out of date");
        break;
    }
    // Bases a few days old, and a clock that runs behind, still count as in
    // order for the tray; only really old bases turn it to a warning.
    pel_main()->tray_status.bases_ok = a != kavex_bases::bases_outdated;
    pel_main()->update_tray();
    set_status(std::string(state) + " <span>" + when + "</span>");
    // Any state but fresh, whether bases from the future or out of date, raises "!".
    set_label(a != kavex_bases::bases_fresh ? "!" : "");
    // Central-protection mode blocks the tile whatever the bases' age.
    block_.set_block(*this, agent()->get_es_mode());
}

void panel_updater_t::update_button() {
    // The button is looked up on the first signal and kept.
    if (!button_)
        button_ = m_xml.get("button7");
    m_active = pel_main()->updater()->active();
    gtk_button_set_label(GTK_BUTTON(button_), m_active ? gettext("Cancel") : gettext("Update"));
}

void panel_updater_t::clicked() {
    // Before any signal m_active is false, so the first click starts an update.
    if (m_active)
        pel_main()->updater()->stop();
    else
        pel_main()->updater()->start(pel_update_t::normal);
}

} // namespace pel
