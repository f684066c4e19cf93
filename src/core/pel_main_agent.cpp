// Central-protection mode in the application core.
#include "core/pel_main_agent.h"

#include <libintl.h>
#include <syslog.h>

#include <ctime>
#include <exception>
#include <string>

#include <boost/bind/bind.hpp>
#include <boost/signals2/connection.hpp>

#include "agent/agent.h"
#include "agent/agent_status.h"
#include "agent/agent_subscriber.h"
#include "agent/pel_agent.h"
#include "agent/pel_agent_server_handler.h"
#include "conf/rights.h"
#include "agent/switch_bases.h"
#include "base/glade_xml.h"
#include "base/safe_write.h"
#include "base/values.h"
#include "conf/pel_conf.h"
#include "base/conditions.h"
#include "base/pel_io.h"
#include "base/logged_call.h"
#include "core/pel_main.h"
#include "core/control_panel/control_panel.h"
#include "core/pel_update.h"
#include "core/scan_gate.h"
#include "monitor/warlin_conf.h"
#include "log/log_on_change.h"
#include "log/pel_log.h"
#include "journal/journal.h"
#include "windows/schedule_keeper.h"
#include "windows/settings.h"

namespace pel {

namespace {

// The mode the journal last reported; the program starts outside the mode,
// so only a start in central-protection mode is journaled at once.
bool journaled_es_mode = false;

// The status pass's link from a renewed subscription to the configuration:
// one at a time, however many passes ran.
boost::signals2::scoped_connection& subscribed_connection() {
    static boost::signals2::scoped_connection connection;
    return connection;
}

log_on_change_t& server_failure() {
    static log_on_change_t said;
    return said;
}

// Reads one configuration again through the agent and writes it to its file.
// Stored, the configuration tells the Settings window, whose rows follow
// what changed and keep the edits the agent left alone.
template <typename Conf>
void reread_from_agent(Conf& conf) {
    try {
        conf.update();
    } catch (const std::exception& e) {
        PEL_LOG(LOG_WARNING, e.what());
        return;
    }
    try {
        conf.store_config(true);
    } catch (const std::exception& e) {
        PEL_LOG(LOG_WARNING, e.what());
        // The program holds the agent's values all the same: the window
        // shows them rather than write older ones back with its next OK,
        // and the schedules follow them.
        show_stored_in_settings_window();
        if (schedule_keeper_t* schedules = pel_main()->schedules())
            schedules->follow_and_tell();
    }
}

// The keys the agent gave keep their values and count as the user's own:
// a later central start changes only what the agent sends then.
void release_agent_keys(common_conf_t& conf) {
    try {
        conf.release_agent_keys();
    } catch (const std::exception& e) {
        PEL_LOG(LOG_WARNING, e.what());
    }
}

// Asks the agent for the rights; the agent client's rights_stored signal
// applies what it stores. Whether they were stored: a failure is logged
// with `failed` and leaves the rights held before.
bool refresh_rights(const char* failed) {
    try {
        agent()->update_rights();
        return true;
    } catch (const std::exception& e) {
        PEL_LOG(LOG_WARNING, failed << e.what());
        return false;
    }
}

// Event 1: the agent's values changed and it sends them anew; a value it
// sends again that is refused again is said again, as it was the first
// time. Between two such events the values are read more than once (the
// status pass, a renewed subscription), and a refusal is said once.
void agent_config_pushed() {
    pel_main()->conf()->agent_sends_anew();
    pel_main()->warlin_conf()->agent_sends_anew();
    agent_config_updated();
}

// Event 2. The rights are applied once whether or not they could be read.
void agent_rights_changed() {
    if (!refresh_rights("Cannot update rights: "))
        apply_rights();
}

} // namespace

void connect_rights() { agent()->rights_stored.connect(&apply_rights); }

boost::shared_ptr<pel_agent_server_handler_t> start_agent_server(agent_subscriber_t& subscriber) {
    boost::shared_ptr<pel_agent_server_handler_t> handler;
    try {
        handler.reset(new pel_agent_server_handler_t(agent(), *pel_io, subscriber.get_addresses()));
        handler->config_updated.connect(&agent_config_pushed);
        handler->rights_updated.connect(&agent_rights_changed);
        handler->status_changed.connect(&update_es_status);
        handler->bases_updated.connect(&agent_bases_updated);
        handler->session_closed.connect(&agent_session_closed);
        handler->session_closed.connect(boost::bind(&agent_subscriber_t::resubscribe, &subscriber));
        server_failure().clear();
    } catch (const std::exception& e) {
        // Tried again with each attempt to subscribe: said once.
        PEL_LOG_ON_CHANGE(server_failure(), LOG_WARNING,
                          gettext("cannot initialize server for Agent") << " - " << e.what());
    }
    return handler;
}

void update_es_status() {
    try {
        PEL_LOG(LOG_INFO, "start es mode change");
        const pel_agent_status_t status = agent()->get_status();
        PEL_LOG(LOG_INFO, (status.es_online() ? gettext("Central protection server is available")
                                              : gettext("Central protection server is temporary unavailable")));
        const bool es = agent()->get_es_mode();
        // Kept for the next start; the file is rewritten only when the mode
        // it holds is not the current one, or may not be since a store
        // failed: each pass tries again until the file has it.
        std::string& stored = conditions()->data()["ESMode"];
        if (stored != (es ? "1" : "0") || conditions()->store_failed()) {
            stored = es ? "1" : "0";
            conditions()->store();
        }
        update_title();
        gtk_widget_set_sensitive(pel_main()->xml().get("update_menuitem"), !es);
        if (es != journaled_es_mode) {
            journal()->mess(notify::important_message, "Pelmora",
                            es ? gettext("Central protection mode is activated")
                               : gettext("Central protection mode is not activated"));
            journaled_es_mode = es;
        }
        // Out of the mode, what the agent gave is the user's own from now on.
        if (!es) {
            release_agent_keys(*pel_main()->conf());
            release_agent_keys(*pel_main()->warlin_conf());
        }
        // Outside the mode every right is granted, whatever the agent said;
        // in it, rights read anew were applied as they were stored.
        if (!es || !refresh_rights("cannot update rights: "))
            apply_rights();
        agent_config_updated();
        if (es) {
            agent_subscriber_t* subscriber = pel_main()->subscriber();
            subscribed_connection() = subscriber->subscribed.connect(&agent_config_updated);
            subscriber->subscribe();
        }
    } catch (const std::exception& e) {
        journal()->mess(notify::errors, "ES Agent", e.what());
    }
}

void post_es_status() { pel_io->post(&update_es_status, 0); }

void switch_bases_on_mode() {
    try {
        switch_bases(values::kavex_ini(), agent()->get_es_mode());
    } catch (const std::exception& e) {
        PEL_LOG(LOG_WARNING, e.what());
        PEL_LOG(LOG_WARNING, values::kavex_ini() << " was not switched");
    }
}

void update_title() {
    static GtkWidget* const window = pel_main()->xml().get("window1");
    std::string title = gettext("Kavex for Linux");
    if (agent()->get_es_mode())
        title += std::string(" ") + gettext("central protection mode");
    gtk_window_set_title(GTK_WINDOW(window), title.c_str());
}

void apply_rights() {
    const pel_rights::rights_t rights = pel_main()->conf()->get_rights();
    pel_main()->panel()->update();
    apply_rights_to_settings(rights, agent()->get_es_mode());
    // The scan right alone does not make scanning possible: the daemon must
    // answer too, and it may have come up while the right was withheld.
    apply_scan_gate();
    // Last: it asks the agent again, and a failure there must not keep the
    // rights above from taking effect.
    if (settings_t* settings = pel_main()->settings())
        settings->update_es_settings();
}

void agent_config_updated() {
    const pel_agent_status_t status = agent()->get_status();
    if (!status.es_ok()) {
        if (status.agent_standalone())
            return;
        PEL_LOG(LOG_WARNING, "Cannot change settings: agent is not ok!");
        return;
    }
    agent_rights_updated();
    reread_from_agent(*pel_main()->conf());
    // Stored, the monitor's settings make the monitor reload them.
    reread_from_agent(*pel_main()->warlin_conf());
}

void agent_rights_updated() { refresh_rights("Cannot update rights: "); }

void agent_bases_updated() {
    pel_main()->updater()->start(pel_update_t::after_agent);
    // The agent reports bases it has already fetched: they count as fresh now.
    try {
        pel_utils::safe_write_file(values::bases_timestamp(), std::to_string(time(nullptr)), 0644);
    } catch (const std::exception& e) {
        PEL_LOG(LOG_WARNING, e.what());
    }
}

void agent_session_closed() { agent()->agent_status_changed(); }

void apply_rights_to_settings(const pel_rights::rights_t& rights, bool es_mode) {
    settings_t* settings = pel_main()->settings();
    if (!settings)
        return;
    settings->set_scanner_page_sensitive(rights.get(pel_rights::change_linux_scan_par));
    settings->set_warlin_page_sensitive(rights.get(pel_rights::change_linux_warlin_par));
    // In central-protection mode the agent brings the bases.
    settings->set_updater_page_sensitive(!es_mode);
}

void show_stored_in_settings_window() {
    if (settings_t* settings = pel_main()->settings())
        logged_call([settings] { settings->show_stored(); });
}

} // namespace pel
