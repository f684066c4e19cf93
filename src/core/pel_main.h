#pragma once
// src/core: the application object and its wiring: start-up, the control panel,
// menus, the command server's reactions. Uses every layer below it.
//
// The one application object of kavex-pel: it owns the configuration, the
// services of the core, the registry of component windows and the
// asynchronous machinery (signals, child reaper) that runs on the asio
// thread. Everything else reaches it through pel::pel_main().
#include <exception>
#include <map>
#include <string>
#include <boost/asio/io_service.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/function.hpp>
#include <boost/shared_ptr.hpp>
#include <boost/system/error_code.hpp>
#include <gtk/gtk.h>
#include "base/component.h"
#include "base/pel_su.h"
#include "base/xml_form.h"
#include "desktop/pel_tray_status.h"

namespace boost {
class thread;
} // namespace boost

namespace pel {

class agent_subscriber_t;
class glade_xml_t;
class image_window_t;
class kx_cemetery_t;
class pel_agent_server_handler_t;
class pel_conf_t;
class pel_panel_t;
class pel_su_runner_t;
class pel_tray_t;
class pel_update_t;
class results_t;
class sc_panel_t;
class sc_results_t;
class scanner_conf_t;
class schedule_keeper_t;
class settings_t;
class warlin_api_t;
class warlin_conf_t;

class pel_main_t {
public:
    typedef std::map<std::string, boost::shared_ptr<component_t>> components_t;

    pel_main_t();
    // Copies share every owned object (the members are shared pointers).
    pel_main_t(const pel_main_t&) = default;
    pel_main_t& operator=(const pel_main_t&) = delete;

    // The start-up sequence; returns when the program is ready for wait().
    void init(int argc, char** argv);
    // Runs the GTK main loop; the program ends through exit paths of its own.
    void wait() const;

    // The owned objects. Asking for one before start-up made it is a fatal
    // programming error.
    pel_conf_t* conf() const;
    warlin_conf_t* warlin_conf() const;
    scanner_conf_t* sc_conf() const;
    pel_update_t* updater() const;
    warlin_api_t* warlin_api() const;
    pel_panel_t* panel() const;
    results_t* results() const;
    sc_panel_t* sc_panel() const;
    sc_results_t* sc_results() const;
    kx_cemetery_t* cemetery() const;
    pel_tray_t* tray() const;
    // The Settings window; null until start-up has built it.
    settings_t* settings() const { return settings_.get(); }
    // What the schedule scripts were last given; null until start-up has
    // built it.
    schedule_keeper_t* schedules() const { return schedules_.get(); }
    // The disk image page's controller: null until the first switch to
    // "Image" builds it, so start-up pays nothing for it.
    image_window_t* image_window() const { return image_window_.get(); }
    agent_subscriber_t* subscriber() const;
    // The main form's widgets.
    const glade_xml_t& xml() const;

    // Shows or hides the main window "window1".
    void show();
    void hide();

    // Runs a program with its arguments as root, one such command at a
    // time, and hands what became of it to `done` on the GTK thread; returns
    // at once. `what` says in words what the command does, for whoever is
    // asked for root's password.
    void run_su_cmd_async(const pel_su_t::command_t& command, const std::string& what,
                          const boost::function<void(const su_outcome_t&)>& done);
    // For the program's end: the root command under way is stopped and none
    // is started or answered any more.
    void stop_su_cmds();

    // Component registry.
    void add_component(const component_resources_t& resources);
    void init_component(const std::string& name);
    // Never throws: failures are logged.
    void switch_component(const std::string& name);
    void hide_all_components();
    void switch_on_main();
    // Null when no component of that name is registered.
    boost::shared_ptr<component_t> component(const std::string& name) const;

    // Signals, quit and shutdown.
    void init_signals();
    void signal_received(const boost::system::error_code& error, int signal_number);
    // Saves what must outlive the process; failures are only logged.
    void store_scan_results();
    // Takes away the files of the command socket and of the agent's event
    // sockets, each only where it still is the socket the program made.
    void remove_socket_files();
    // The user's quit request: TRUE when the user declined (for a window's
    // delete event this keeps the window); otherwise it does not return.
    static gboolean quit(GtkWidget* widget, gpointer data);
    bool confirm_quit();
    void init_quit_dialog();

    // What the tray icon shows: written by the control panel and the updater.
    pel_tray_status_t tray_status;
    // Sets the tray's icon and tooltip from tray_status.
    void update_tray();
    // The monitor's settings were stored with an action the user chose for
    // every file of a threat kind: the windows that show them follow.
    void warlin_actions_stored();

private:
    // Start-up step groups, in the order init runs them.
    void init_queue_and_user_dirs(bool& first_start);
    void init_configuration(int argc, char** argv);
    void init_gtk_and_forms(int& argc, char**& argv);
    void init_services();
    void init_announce_and_mode(bool first_start, int argc, char** argv);
    void init_dialogs();
    void init_agent_events();
    void init_es_mode();
    void install_schedules_at_start();
    void init_window_fit();
    void read_command_line(int argc, char** argv);
    std::exception_ptr read_settings();
    void leave_for_running_instance(int argc, char** argv, const std::exception_ptr& unreadable);
    void scan_from_command_line();

    void init_main_conf(pel_conf_t& conf);
    void init_warlin_conf(warlin_conf_t& conf);
    void init_logging(const pel_conf_t& conf);
    void create_user_dirs();
    void check_bases_at_start();

    components_t components_;
    boost::shared_ptr<xml_form_t> form_;
    boost::shared_ptr<pel_conf_t> conf_;
    boost::shared_ptr<warlin_conf_t> warlin_conf_;
    boost::shared_ptr<scanner_conf_t> sc_conf_;
    boost::shared_ptr<pel_update_t> updater_;
    boost::shared_ptr<pel_panel_t> panel_;
    boost::shared_ptr<schedule_keeper_t> schedules_;
    boost::shared_ptr<settings_t> settings_;
    boost::shared_ptr<sc_panel_t> sc_panel_;
    boost::shared_ptr<sc_results_t> sc_results_;
    boost::shared_ptr<results_t> results_;
    boost::shared_ptr<pel_tray_t> tray_;
    boost::shared_ptr<warlin_api_t> warlin_api_;
    boost::shared_ptr<agent_subscriber_t> subscriber_;
    boost::shared_ptr<pel_su_runner_t> su_runner_;
    // Empty when the agent's event server could not start.
    boost::shared_ptr<pel_agent_server_handler_t> agent_handler_;
    // Place of the disk image window.
    boost::shared_ptr<boost::asio::io_service> io_service_;
    boost::shared_ptr<void> work_;
    boost::shared_ptr<boost::asio::signal_set> signals_;
    boost::shared_ptr<boost::thread> io_thread_;
    boost::shared_ptr<kx_cemetery_t> cemetery_;
    boost::shared_ptr<image_window_t> image_window_;
};

// The application object, made on first use.
pel_main_t* pel_main();

// The program's exit path on the GTK thread: saves, closes the session and
// ends the process with `status`. Does not return.
void exit_program(int status);

} // namespace pel
