#include "core/pel_commands.h"

#include <libintl.h>
#include <syslog.h>

#include <ctime>
#include <exception>

#include <boost/lexical_cast.hpp>
#include <gtk/gtk.h>

#include "base/display_name.h"
#include "base/glade_xml.h"
#include "base/logged_call.h"
#include "base/gtk_thread_check.h"
#include "base/once.h"
#include "base/socket_file.h"
#include "conf/commit_settings.h"
#include "conf/pel_conf.h"
#include "conf/rights.h"
#include "base/pel_translator.h"
#include "sockets/ipc_address.h"
#include "core/monitor_signals.h"
#include "core/pel_main.h"
#include "core/control_panel/control_panel.h"
#include "sockets/pel_server.h"
#include "core/scan_commands.h"
#include "monitor/warlin_api.h"
#include "monitor/warlin_conf.h"
#include "log/pel_log.h"
#include "threats/file_result.h"
#include "threats/pel_ipc_utils.h"
#include "threats/pel_notify_queue.h"
#include "threats/results.h"
#include "journal/journal.h"
#include "windows/settings.h"

namespace pel {

namespace {

// The socket file the server made.
socket_file_t& made_socket() {
    static socket_file_t socket;
    return socket;
}

pel_notify_queue_t& notify_queue() {
    static pel_notify_queue_t queue(*pel_main()->conf(), *pel_main()->warlin_conf());
    return queue;
}

typedef std::string warlin_conf_t::*action_key_t;

// The monitor's settings key that holds the action for a threat kind; null
// for the kinds that have none.
action_key_t warlin_action_key(kavex::ipc::threat_status_t threat) {
    using namespace kavex::ipc;
    switch (static_cast<int>(threat)) {
    case threat_infected:
    // The monitor takes a modified file for an infected one.
    case threat_modification:
        return &warlin_conf_t::InfectedFiles;
    case threat_incurable:
        return &warlin_conf_t::IncurableFiles;
    case threat_suspicious:
        return &warlin_conf_t::SuspiciousFiles;
    case threat_adware:
        return &warlin_conf_t::ActionAdware;
    case threat_dialer:
        return &warlin_conf_t::ActionDialers;
    case threat_joke:
        return &warlin_conf_t::ActionJokes;
    case threat_riskware:
        return &warlin_conf_t::ActionRiskware;
    case threat_hacktool:
        return &warlin_conf_t::ActionHacktools;
    case threat_clean:
    case threat_status_max + 1:
        PEL_LOG(LOG_INFO, "xm, strange action values");
        return nullptr;
    default:
        return nullptr;
    }
}

} // namespace

void start_command_server(pel_io_t* io, const std::string& address) {
    // Lives as long as the process: jobs it posted may still be waiting.
    pel_server_t* server = new pel_server_t(*io);
    pel_main_t* app = pel_main();
    server->sig_warlin_status_changed.connect([app] { app->panel()->update(); });
    server->sig_message.connect([](const std::string& component, const std::string& text) {
        journal()->mess(notify::important_message, component, text);
    });
    server->sig_show.connect(&present_main_window);
    // On the server's threads, which post the scans once they are ready.
    server->sig_scan.connect(&take_scan);
    server->sig_scan_part.connect(&take_scan_part);
    server->sig_notify.connect(&queue_warlin_notify);
    server->sig_report.connect(&apply_warlin_report);
    // Only now: a second start's scan may come the moment the socket is
    // there.
    server->listen(address, 0600);
    made_socket() = socket_file_t(kavex::ipc::remove_prefix(address));
}

void remove_command_socket() { made_socket().remove(); }

void present_main_window() {
    PEL_ASSERT_GTK_THREAD();
    static GtkWidget* const window = pel_main()->xml().get("window1");
    gtk_window_present_with_time(GTK_WINDOW(window), static_cast<guint32>(std::time(nullptr) + 1));
}

void queue_warlin_notify(bool noncurable, const std::string& path, const std::string& report,
                         const std::string& threat) {
    PEL_ASSERT_GTK_THREAD();
    static pel_utils::once_t first;
    if (first())
        notify_queue().sig_remember.connect([](kavex::ipc::threat_status_t t, kavex::ipc::action_t a) {
            store_warlin_action(threat_status_struct(t), action_struct(a));
        });
    const auto kind = static_cast<kavex::ipc::threat_status_t>(boost::lexical_cast<int>(threat));
    notify_queue().add(noncurable, path, report, threat_status_struct(kind));
}

void store_warlin_action(threat_status_struct threat, action_struct action) {
    PEL_ASSERT_GTK_THREAD();
    pel_main_t* app = pel_main();
    // The central server withholds the monitor's settings from this user:
    // the choice is for this file only, and the user is told so. Checked as
    // it is stored, whenever the right was withdrawn.
    if (!app->conf()->get_rights().get(pel_rights::change_linux_warlin_par)) {
        journal()->mess(notify::errors, "Warlin Guard",
                        gettext("You are not allowed to change Warlin Guard settings: the choice applies to this "
                                "file only."));
        return;
    }
    warlin_conf_t& conf = *app->warlin_conf();
    warlin_conf_t chosen(conf);
    try {
        const std::string word = pel_ipc_utils::get_action_config_name_from_ipc_action_type(action.value);
        if (const action_key_t key = warlin_action_key(threat.value))
            chosen.*key = word;
    } catch (const std::exception& e) {
        PEL_LOG(LOG_WARNING, e.what());
    }
    // Stored and reloaded also when nothing was set: the monitor then goes
    // on as before. The choice is the program's only once stored, as it is
    // the monitor's: a failed store leaves both asking.
    try {
        commit_settings(conf, chosen, [](warlin_conf_t& c) { c.store_config_dont_restart(); });
    } catch (const std::exception& e) {
        PEL_LOG(LOG_WARNING, e.what());
        journal()->mess(notify::errors, "Warlin Guard", e.what());
    }
    // The Settings window only shows the choice: whatever it makes of the
    // other keys, the monitor reloads and the pop-up goes on to apply it.
    logged_call([app] { app->warlin_actions_stored(); });
    reload_monitor(*app->warlin_api());
}

void pel_main_t::warlin_actions_stored() {
    // This store tells nobody by itself (the monitor is restarted by hand):
    // the Settings window's rows follow it here, greyed pages included.
    if (settings_)
        settings_->show_stored();
}

void apply_warlin_report(const std::string& filename, const std::string& report, const std::string& action,
                         const std::string& timestamp) {
    PEL_ASSERT_GTK_THREAD();
    file_result_t result(filename, file_result_t::src_monitor, report, boost::lexical_cast<long>(timestamp),
                         kavex::ipc::action_status_nothing);
    const auto status = static_cast<kavex::ipc::action_status_t>(boost::lexical_cast<int>(action));
    if (status == kavex::ipc::action_status_postponed)
        return;
    result.action_status = status;
    std::string text = pel_utils::display_path(filename);
    if (status != kavex::ipc::action_status_nothing)
        text += " " + tr()->tr(pel_ipc_utils::get_action_status_name_from_action_status(status));
    journal()->mess(notify::info, "Warlin Guard", text);
    pel_main()->results()->add(result);
}

} // namespace pel
