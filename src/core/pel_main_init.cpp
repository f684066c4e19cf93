// Start-up of the application object, step by step, and the small routines
// only start-up uses.
#include "core/pel_main.h"

#include <syslog.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <exception>
#include <iostream>
#include <set>
#include <string>
#include <vector>

#include <libintl.h>

#include <boost/bind/bind.hpp>

#include "agent/agent.h"
#include "agent/agent_status.h"
#include "agent/agent_event_paths.h"
#include "agent/agent_subscriber.h"
#include "agent/pel_agent_server_handler.h"
#include "base/dialogs.h"
#include "base/encode_uri.h"
#include "base/errno_text.h"
#include "base/uri_error.h"
#include "base/fs.h"
#include "base/kavex_bases.h"
#include "base/left_asides.h"
#include "base/path_in_way_error.h"
#include "base/pid_file.h"
#include "base/program_version.h"
#include "base/pel_su_runner.h"
#include "base/safe_write.h"
#include "base/scan_path_error.h"
#include "base/setting_error.h"
#include "base/current_env.h"
#include "base/text_utils.h"
#include "base/values.h"
#include "conf/conf_keys.h"
#include "conf/make_scanner_conf.h"
#include "conf/pel_conf.h"
#include "core/about.h"
#include "core/actions_env_default.h"
#include "desktop/check_install.h"
#include "base/conditions.h"
#include "desktop/fit_main_window.h"
#include "desktop/get_pel_su.h"
#include "core/kavexd_start.h"
#include "desktop/lang.h"
#include "core/main_window_handlers.h"
#include "core/monitor_signals.h"
#include "core/pel_commands.h"
#include "base/pel_io.h"
#include "conf/conf_agent.h"
#include "core/pel_main_agent.h"
#include "core/control_panel/control_panel.h"
#include "desktop/pel_tray.h"
#include "core/pel_update.h"
#include "core/resources.h"
#include "core/scan_gate.h"
#include "sockets/single_instance.h"
#include "threats/file_act_paths.h"
#include "threats/kept_copies.h"
#include "threats/left_scratch_files.h"
#include "threats/own_folder.h"
#include "threats/settle_left_actions.h"
#include "core/start_pause.h"
#include "core/scan_commands.h"
#include "core/start_scanning_pathes.h"
#include "desktop/su_dialog.h"
#include "desktop/x_error_filter.h"
#include "core/tray_menu.h"
#include "core/updater_feedback.h"
#include "monitor/warlin_api.h"
#include "monitor/warlin_conf.h"
#include "core/x_session.h"
#include "scanner/pel_scanner.h"
#include "scanner/pel_scanner_slots.h"
#include "scanner/scanner_page.h"
#include "scanner/scan_page.h"
#include "scanner/scan_refused.h"
#include "threats/results.h"
#include "log/early_lines.h"
#include "log/log_utils.h"
#include "log/logger.h"
#include "log/pel_log.h"
#include "quarantine/qu_directory.h"
#include "utils/kx_log.h"
#include "journal/journal.h"
#include "journal/state_file_failures.h"
#include "windows/es_settings/es_settings_view_if.h"
#include "windows/journal_window.h"
#include "windows/quarantine_window.h"
#include "windows/schedule_keeper.h"
#include "windows/settings.h"
#include "windows/update_schedules.h"

namespace pel {

namespace {

void about_shown(GtkWidget*, gpointer) { update_about(); }

// In central-protection mode the agent's values are laid over the file's; an
// agent that cannot answer leaves the file's.
void update_from_agent(common_conf_t& conf) {
    try {
        conf.update();
    } catch (const std::exception& e) {
        PEL_LOG(LOG_WARNING, gettext("Failed to receive configuration from Agent: ") << e.what());
    }
}

// The scanner page's two panels hand over to each other; the scan page counts
// into the Results page; the scanner's signals reach them all.
void connect_scanner_page(sc_panel_t& panel, sc_results_t& page, results_t& results, const pel_conf_t& conf,
                          GtkWindow* main_window) {
    panel.scan_starting.connect([&page] { page.set_sensitive(true); });
    page.new_scan_chosen.connect([&panel] { panel.show_modes_panel(true); });
    page.files_scanned.connect([&results](std::uint64_t n) { results.increment_scanner_scanned(n); });
    pel_scanner_slots::connect({pel_scanner, &conf, &panel, &page, &results, main_window});
}

// Left in the per-user directory once a start has done the first-start
// duties, so that the next start knows it is not the first.
std::string first_start_marker() { return values::kavex_dir() + "/.kavex-pel.started"; }

// The files this program writes in the per-user directory, each through a
// temporary file beside it and a rename: the settings, the state and the
// first-start marker. Others' files there (the daemon's, the monitor's) are
// not ours to clean.
const std::vector<std::string>& own_files() {
    static const std::vector<std::string> names = {
        "kavex-pel.conf", "kavex-warlin.conf", "kavex32.ini", ".condition", ".journal", ".results", ".sc_results",
        ".results_stats", ".sc_results_stats", ".mode_chooser", ".multi_tree", ".kavex-pel.started",
        // What the schedule scripts were last given, and which keys of each
        // settings file hold the agent's values.
        ".kavex-pel.schedules", ".kavex-pel.conf.agent-keys", ".kavex-warlin.conf.agent-keys"};
    return names;
}

// Makes the program's own file (or folder) at `path`; a failure because
// something else lies there, or in place of one of its parent folders, names
// that place, which is what a person has to move away.
template <class Make>
void making(const std::string& path, bool folder, const Make& make) {
    try {
        make();
    } catch (const std::exception& e) {
        const std::string blocker = fs::in_the_way(path, folder);
        if (blocker.empty())
            throw;
        throw path_in_way_error_t(blocker, std::string(e.what()) + " (" + blocker + " is in the way)");
    }
}

// A second start ends here, with `status`: no exit handlers, so nothing of
// this process is saved over the running instance's files; only what the log
// has buffered goes out. The launch feedback the desktop shows for this
// start ends first.
[[noreturn]] void leave_second_start(int status, int argc, char** argv) {
    if (gdk_init_check(&argc, &argv))
        gdk_notify_startup_complete();
    std::cout.flush();
    std::fflush(nullptr);
    _exit(status);
}

// Where the program is to listen, judged as the agent's values are judged:
// what the agent could store, this start takes. Anything else is a hand
// edit, named for the person who has to mend it.
void judge_command_socket(const pel_conf_t& conf) {
    if (!conf.keys()->usable("/PelSocket", conf_opt_value_t(conf.PelSocket)))
        throw setting_error_t(
            conf.conf_path_in_use, "PelSocket", conf.PelSocket,
            gettext("the program cannot listen there: its folder is missing or cannot hold a socket, or the "
                    "path is too long for one"));
}

// The temporary folder and the updater's and the daemon's folders in it,
// each made in the folder above it opened without a link: nothing is made
// where a link at ~/.kavex or its "tmp" leads. The start tells such a link
// once the journal is in place, where it looks into the folder.
void make_tmp_folders() {
    const pel_actions::own_folder_t tmp = pel_actions::own_folder_t::made_tmp();
    if (!tmp.valid()) {
        // Taken before anything else can change it.
        const int error = errno;
        std::cerr << gettext("create directory ") << pel_actions::reachable_tmp_dir() << " - "
                  << pel_utils::errno_text(error) << std::endl;
        return;
    }
    for (const char* name : {"kvl", "updates"})
        if (::mkdirat(tmp.fd(), name, 0777) != 0 && errno != EEXIST) {
            const int error = errno;
            std::cerr << gettext("create directory ") << tmp.path_of(name) << " - " << pel_utils::errno_text(error)
                      << std::endl;
        }
}

} // namespace

void pel_main_t::init(int argc, char** argv) {
    bool first_start = false;
    init_queue_and_user_dirs(first_start);
    init_configuration(argc, argv);
    init_gtk_and_forms(argc, argv);
    init_services();
    init_announce_and_mode(first_start, argc, argv);
    init_dialogs();
    init_agent_events();
    // The command socket opens only once everything its commands reach
    // exists: a second start or the monitor that finds it is served at once.
    start_command_server(pel_io, conf_->PelSocket);
    init_es_mode();
    install_schedules_at_start();
    init_window_fit();
}

// The job queue comes before anything that may post to it; then whether
// this user has started the program before, and the per-user tree that every
// later step keeps its files in.
void pel_main_t::init_queue_and_user_dirs(bool& first_start) {
    // Named first: every line start-up logs, also one of a start that ends
    // before it has read where the log goes, is the main thread's.
    kavex::log::set_pthread_id_name("");
    pel_io = new pel_io_t();
    // A state file that cannot be saved is told the person, from the first.
    journal_state_file_failures();
    // So is a value of the central server's that the program does not take:
    // the person sees why a setting stays as it is.
    conf_agent_t::set_refusal_teller([](const std::string& line) { journal()->mess(notify::errors, "Pelmora", line); });
    GetIpcLog().SetSyslogLevel("alert");
    first_start = !fs::file_or_link_exists(first_start_marker());
    create_user_dirs();
}

// The command line first: what this start asks for. Then the settings,
// before anything that depends on them: the log goes where they say, in the
// language they name. Whether another instance runs is settled before
// anything can fail on the user's files: a hand edit the running instance
// has not read yet fails only a start that would be the instance; a second
// start hands its request over all the same, and leaves before any settings
// file is written.
void pel_main_t::init_configuration(int argc, char** argv) {
    conf_.reset(new pel_conf_t());
    read_command_line(argc, argv);
    const std::exception_ptr unreadable = read_settings();
    // Taking the lock is the test itself: of two starts at the same moment
    // (a double click on a menu item) exactly one gets it, and the other is a
    // second start, never a failed one.
    bool first = false;
    making(values::pid_file(), false, [&first] { first = pel_utils::lock_pid_file(values::pid_file()); });
    if (!first)
        leave_for_running_instance(argc, argv, unreadable);
    // The only instance from here on, so that no store of a running one is
    // cut short: what a store of an earlier run left when that run was
    // ended in its middle goes, before any of these files is written again.
    pel_utils::remove_left_asides(values::kavex_dir(), own_files());
    if (unreadable)
        std::rethrow_exception(unreadable);
    // The monitor's settings are written back only now: a start that hands
    // its request to the running instance must not rewrite a file that
    // instance and the monitor read.
    warlin_conf_->store_config(true);
    sc_conf_ = make_scanner_conf(values::sys_kavex_ini(), values::kavex_ini());
}

// A fault of the command line is this start's own, whether or not the
// program runs: a path to scan that cannot be found is told as such either
// way. Any other fault, while an instance runs, hands nothing over (what was
// asked for is not known) and shows no box saying the program could not
// start, since it runs: the log and the status say the request failed.
void pel_main_t::read_command_line(int argc, char** argv) {
    try {
        conf_->init_cmd_options(argc, argv);
        // A level the log does not know is found here with the other
        // faults of the command line, not once the settings are read.
        if (!conf_->cmd_options.log_level.empty())
            kavex::log::get_level(conf_->cmd_options.log_level);
    } catch (const scan_path_error_t&) {
        throw;
    } catch (const std::exception& e) {
        if (!pel_utils::file_already_locked(values::pid_file()))
            throw;
        PEL_LOG(LOG_ERR, e.what());
        leave_second_start(1, argc, argv);
    }
}

// The settings, and the log and the language they name. What fails is handed
// back, not thrown: whether it ends this start depends on whether another
// instance runs, and that is tested after.
std::exception_ptr pel_main_t::read_settings() {
    try {
        init_main_conf(*conf_);
        warlin_conf_.reset(new warlin_conf_t());
        init_warlin_conf(*warlin_conf_);
        init_logging(*conf_);
        lang_t::set_lang(conf_->Language);
        // One socket: where the program listens is where the monitor's
        // settings send its notifications.
        judge_command_socket(*conf_);
        warlin_conf_->PelSocket = conf_->PelSocket;
    } catch (const std::exception&) {
        return std::current_exception();
    }
    return nullptr;
}

// GTK, then the installation check, which may have to show a dialog; the
// session client; the main form and the component windows, on whose forms the
// services below are built.
void pel_main_t::init_gtk_and_forms(int& argc, char**& argv) {
    gtk_init(&argc, &argv);
    if (!install_x_error_filter())
        PEL_LOG(LOG_WARNING,
                "GTK does not call the program's own XQueryPointer: a window of another program that "
                "vanishes under the pointer ends the program with an X error");
    check_install();
    start_session(argc, argv);
    form_->init_form();
    add_component(resources::journal());
    add_component(resources::quarantine());
    add_component(resources::scanner_panel());
    add_component(resources::results());
    add_component(resources::settings());
    add_component(resources::image());
}

// The services and pages of the core, each on the forms above; nothing is
// shown yet.
void pel_main_t::init_services() {
    // Kept for the process, like the daemon it speaks to. Its signals come
    // on its own threads: the slots, connected once the pages they fill are
    // made (it scans nothing before), only hand them to the GTK thread.
    pel_scanner = new pel_scanner_t(sc_conf_->daemon_socket);
    warlin_api_.reset(new warlin_api_t(*warlin_conf_));
    // Every store of the monitor's settings makes the monitor reload them.
    const boost::shared_ptr<warlin_api_t> monitor = warlin_api_;
    warlin_conf_->sig_changed.connect([monitor] { reload_monitor(*monitor); });
    panel_.reset(new pel_panel_t(xml()));
    // The central-protection page of the settings window below reports in
    // the panel's status line from its first refresh on.
    const boost::shared_ptr<pel_panel_t> panel = panel_;
    es_settings::set_status_bar([panel](const std::string& text) { panel->set_status_text(text); });
    GtkWindow* main_window = GTK_WINDOW(xml().get("window1"));
    sc_panel_.reset(new sc_panel_t(component("Scanner Panel")->xml_form()->xml(), *conf_, main_window));
    sc_results_.reset(new sc_results_t(component("Scanner Panel")->xml_form()->xml(), pel_scanner, main_window));
    results_.reset(new results_t(component("Results")->xml_form()->xml(), *warlin_api_));
    connect_scanner_page(*sc_panel_, *sc_results_, *results_, *conf_, main_window);
    // From here on every store of the main settings reaches the schedule
    // scripts; start-up installs what changed while the program was not
    // running once the agent's values are in (install_schedules_at_start).
    schedules_.reset(new schedule_keeper_t(*conf_, schedule_keeper_t::default_record(), machine_updater_slot()));
    settings_.reset(new settings_t(component("Settings")->xml_form()->xml(), *warlin_conf_, *conf_, *schedules_));
    // Closing the window drops its edits, as its Cancel does.
    component("Settings")->closed.connect(boost::bind(&settings_t::reset, settings_));
    tray_.reset(new pel_tray_t());
    // The page opens on the results while the last scan left threats
    // nobody dealt with.
    sc_panel_->show_modes_panel(sc_results_->number_of_notifies() == 0);
    su_runner_.reset(new pel_su_runner_t(&get_pel_su));
    pel_actions::set_env(default_actions_env(*this));
    // The file actions an earlier run left under way are settled before any
    // action can start, with the pages and the journal that tell their
    // outcome in place; then the copies the Quarantine could not take are
    // tried again, and the scratch files no record still names go.
    const pel_actions::left_actions_t left = pel_actions::settle_left_actions();
    pel_actions::store_kept_copies();
    if (!left.unreadable)
        pel_actions::remove_left_scratch_files(pel_actions::reachable_tmp_dir(), left.waiting);
    switch_on_main();
}

// With every page in place: the tray menu, the journal and quarantine
// windows, the start-up line, the stored central-protection mode; then the
// bases, the daemon and the monitor, which report into those pages.
void pel_main_t::init_announce_and_mode(bool first_start, int argc, char** argv) {
    init_tray_menu(*tray_);
    // Kept for the process: from here on every journal record pops up and is
    // listed, and the records of the start so far are replayed.
    journal_window_t* journal_window =
        new journal_window_t(component("Journal")->xml_form()->xml(), conf_clock_t::system(*conf_));
    journal_window->on_show_journal.connect([] { pel_icon_component_press_3(nullptr, nullptr); });
    // Kept for the process, like the journal window.
    new quarantine_window_t(component("Quarantine")->xml_form()->xml(), *conf_, GTK_WINDOW(xml().get("window1")),
                            *warlin_api_, *results_, *sc_results_);
    connect_updater(*updater_, *form_->xml(), *tray_);
    update_about();
    // The box is filled afresh each time it opens; the connection lasts as
    // long as the main form.
    g_signal_connect(form_->xml()->get("aboutdialog"), "show", G_CALLBACK(about_shown), nullptr);
    GtkWidget* window = form_->xml()->get("window1");
    g_signal_connect(window, "show", G_CALLBACK(main_window_shown), nullptr);
    g_signal_connect(window, "hide", G_CALLBACK(main_window_hidden), nullptr);
    // The form's label offers "Hide" while the window is not shown yet; a
    // start in the tray would keep that until the first show.
    (gtk_widget_get_visible(window) ? main_window_shown : main_window_hidden)(window, nullptr);
    PEL_LOG(LOG_INFO, gettext("Kavex for Linux") << " " << program_version << " " << gettext(" started"));
    subscriber_.reset(new agent_subscriber_t(argc, argv));
    const bool es = pel_utils::to_bool(conditions()->data()["ESMode"]);
    PEL_LOG(LOG_INFO, "ES mode by default:" << (es ? 1 : 0));
    if (es) {
        const pel_agent_status_t status = agent()->get_status();
        // The box does not hold the start: the command socket opens and a
        // second start or the file manager is served while it is open.
        if (!status.es_ok())
            pel_utils::show_warning(std::string(gettext("Cannot switch to central protection mode")) + " - " +
                                    status.nice_desc());
    }
    agent()->set_es_mode(es);
    // The front end refuses every scan without the scan right. Outside
    // central-protection mode every right is granted; in it, the agent's
    // rights as the client holds them now. The daemon is not started yet.
    apply_scan_gate();
    check_bases_at_start();
    // The monitor and the daemon get a moment to come up before they are
    // asked for their state.
    start_pause();
    start_kavexd(es, *conf_, *sc_conf_);
    if (first_start || conf_->cmd_options.guard) {
        warlin_api()->start();
        if (warlin_api()->get_status() == warlin_api_t::main_not_running)
            journal()->mess(notify::errors, "Warlin Guard",
                            gettext("Main process for Kavex WarlinGuard file monitor is not running.\n"
                                    "Please execute service kavex-warlin"));
    }
    if (first_start)
        pel_utils::safe_write_file(first_start_marker(), "");
    if (conf_->cmd_options.scan)
        scan_from_command_line();
}

// A second start hands its request to the running instance and leaves
// without writing anything. Settings it could not read are the instance's to
// report when it next starts: this start names them in its log and hands its
// request over all the same (to the packaged command socket when the
// settings named none). Returns only when the instance ended before it was
// heard and this start took the lock in its place.
void pel_main_t::leave_for_running_instance(int argc, char** argv, const std::exception_ptr& unreadable) {
    PEL_LOG(LOG_INFO, gettext("Kavex for Linux already started"));
    if (unreadable) {
        try {
            std::rethrow_exception(unreadable);
        } catch (const std::exception& e) {
            PEL_LOG(LOG_WARNING, e.what());
        }
    }
    if (forward_request(*conf_, [] { return pel_utils::lock_pid_file(values::pid_file()); }))
        leave_second_start(0, argc, argv);
}

// The scan the command line asked for, once the scanner page and the daemon
// start are in place to take it.
void pel_main_t::scan_from_command_line() {
    const scan_part_t& part = conf_->cmd_options.scan_part;
    const std::vector<std::string>& paths =
        conf_->cmd_options.scan_paths.empty() && part.whole() ? conf_->ScanPathes : conf_->cmd_options.scan_paths;
    if (!part.whole()) {
        // One part of a request the file manager sent in several starts: the
        // request is judged and scanned once it is whole.
        take_scan_part(part, 1, 1, paths);
    } else if (!conf_->get_rights().get(pel_rights::run_linux_scan)) {
        std::vector<std::string> named;
        for (const std::string& path : paths) {
            try {
                named.push_back(encode_uri(path));
            } catch (const uri_error_t&) {
                // Named as it was given: nothing is scanned either way.
                named.push_back(path);
            }
        }
        journal_scan_refused(naming_paths(gettext("You are not allowed to start Scanner."), named));
        return;
    } else {
        start_scanning_pathes(paths);
    }
    switch_component("Scanner Panel");
    pel_activate_button("togglebutton3");
}

// The main form's quit and root-password dialogs.
void pel_main_t::init_dialogs() {
    init_quit_dialog();
    init_su_dialog(form_->xml());
}

// The agent's event sockets in /tmp: the ones earlier processes of this user
// left go. The program's own are made only when the agent is to be told of
// them, by a subscription in central-protection mode (outside it nobody
// sends events, and they would be dropped), and the agent is told of them
// only once they listen.
void pel_main_t::init_agent_events() {
    pel_agent::remove_left_event_sockets();
    subscriber_->set_listening([this] {
        if (!agent_handler_)
            agent_handler_ = start_agent_server(*subscriber_);
        return agent_handler_ != nullptr;
    });
}

// From here on every store of rights reaches what holds them, and every
// change of the mode passes through the status pass; the first pass runs
// now.
void pel_main_t::init_es_mode() {
    connect_rights();
    agent()->es_mode_changed.connect(&switch_bases_on_mode);
    agent()->es_mode_changed.connect(&post_es_status);
    update_es_status();
}

// The schedules the settings hold, where the scripts were not given them
// yet: at the first start, and after the settings changed while the program
// was not running (the agent's, a hand edit, or a store the program was
// killed before installing). Only now: in central-protection mode the status
// pass has read the agent's values, so that the scripts never get the file's
// older ones first. A failure is journalled; start-up goes on.
void pel_main_t::install_schedules_at_start() { schedules_->follow_and_tell(); }

// Last, the main window is fitted (and shown, unless the start is in the
// tray), and fitted again over the next seconds while the desktop settles
// its size; then the desktop's launch feedback ends.
void pel_main_t::init_window_fit() {
    const time_t now = time(nullptr);
    const bool show = !conf_->cmd_options.tray;
    const glade_xml_t* form = form_->xml();
    for (int i = 0; i < 5; ++i)
        pel_io->post([form, show] { fit_main_window(*form, show); }, now + i);
    gdk_notify_startup_complete();
}

void pel_main_t::init_main_conf(pel_conf_t& conf) {
    conf.merge_options();
    conf.init_config(conf.user_conf_path);
    // The command line wins over the file.
    conf.merge_options();
    // The agent client is made on first use from the address the command
    // line and the file settled on.
    const pel_conf_t* settings = &conf;
    set_agent_address_source([settings] { return settings->AgentAddress; });
    conf.add_agent(pel_agent::scanner_app_id(), "Scanner", {{"Scanner/ScannerExcludedPaths", ""}});
    // Laying the agent's layer over the file reads every value again: the
    // command line must win once more, before the agent is first reached
    // (its address may come from there) and after its values came in.
    conf.merge_options();
    update_from_agent(conf);
    conf.merge_options();
}

void pel_main_t::init_warlin_conf(warlin_conf_t& conf) {
    conf.init_config(pel_utils::replace_patterns("$HOME/.kavex/kavex-warlin.conf"));
    conf.add_agent(pel_agent::warlin_app_id(), "Warlin", {{"Warlin/ExcludedPaths", ""}});
    update_from_agent(conf);
    // The store follows in init_configuration, after the single-instance test.
}

void pel_main_t::init_logging(const pel_conf_t& conf) {
    const bool level_from_file = conf.cmd_options.log_level.empty();
    const std::string& level = level_from_file ? conf.Level : conf.cmd_options.log_level;
    try {
        logger.level = kavex::log::get_level(level);
    } catch (const std::exception& e) {
        if (!level_from_file)
            throw;
        throw setting_error_t(conf.conf_path_in_use, "Level", level, e.what());
    }
    if (conf.Log == "syslog") {
        // An unknown facility falls back to the daemon's; an unknown
        // priority has nothing to fall back to.
        try {
            syslog_logger.init("kavex-pel", conf.SyslogFacility, conf.SyslogPriority);
        } catch (const std::exception& e) {
            throw setting_error_t(conf.conf_path_in_use, "SyslogPriority", conf.SyslogPriority, e.what());
        }
        early_lines().connect(boost::bind(&kavex::log::syslog_logger_t::log, &syslog_logger, boost::placeholders::_1,
                                          boost::placeholders::_2));
    } else {
        try {
            file_logger.init(conf.Log);
        } catch (const std::exception& e) {
            throw setting_error_t(conf.conf_path_in_use, "Log", conf.Log, e.what());
        }
        early_lines().connect(boost::bind(&kavex::log::file_logger_t::log, &file_logger, boost::placeholders::_1,
                                          boost::placeholders::_2));
    }
}

void pel_main_t::create_user_dirs() {
    values::create_kavex_dir();
    const std::string d = values::kavex_dir();
    // Private from the start: the store would make it so only when it
    // first puts a file in.
    try {
        make_quarantine_dir(values::quarantine());
    } catch (const std::exception& e) {
        PEL_LOG(LOG_ERR, e.what());
    }
    make_tmp_folders();
    const std::string dll = values::kavex_dll();
    if (!fs::file_or_link_exists(dll)) {
        const std::string sys_dll = values::sys_kavex_dll();
        if (symlink(sys_dll.c_str(), dll.c_str()) != 0)
            PEL_LOG(LOG_ERR, pel_utils::format(gettext("Cannot create symlink %s to %s - %s"), dll.c_str(),
                                               sys_dll.c_str(), strerror(errno)));
    }
}

void pel_main_t::check_bases_at_start() {
    const std::string b = values::bases();
    bool needed = false;
    if (!fs::directory_exists(b) || fs::get_file_list(b).empty()) {
        making(b, true, [&b] { fs::create_dir(b, false); });
        needed = true;
    } else {
        needed = kavex_bases::get_state(kavex_bases::get_time(values::bases_timestamp())) != kavex_bases::bases_fresh;
    }
    // In central-protection mode the agent brings the bases.
    if (needed && !agent()->get_es_mode())
        updater()->start(pel_update_t::normal);
}

} // namespace pel
