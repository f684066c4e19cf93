// How the program ends: signals, the user's quit and the saving on the way out.
#include "core/pel_main.h"

#include <syslog.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <iostream>

#include <libintl.h>

#include <boost/asio/signal_set.hpp>
#include <boost/bind/bind.hpp>

#include "agent/pel_agent_server_handler.h"
#include "base/glade_xml.h"
#include "base/gtk_thread_check.h"
#include "base/pel_process_bounded.h"
#include "base/state_writer.h"
#include "base/text_utils.h"
#include "core/backtrace.h"
#include "base/conditions.h"
#include "desktop/dialog_buttons.h"
#include "core/pel_commands.h"
#include "core/start_scanning_pathes.h"
#include "base/pel_io.h"
#include "monitor/warlin_api.h"
#include "core/x_session.h"
#include "log/pel_log.h"
#include "scanner/pel_scanner.h"
#include "scanner/scan_page.h"
#include "scanner/scan_refused.h"
#include "threats/results.h"
#include "journal/journal.h"

namespace pel {

namespace {

// The signals the program ends on. SIGABRT is listed twice; the second add
// changes nothing.
const int handled_signals[] = {SIGINT,  SIGHUP,  SIGTERM, SIGQUIT, SIGILL, SIGTRAP,
                               SIGABRT, SIGABRT, SIGBUS,  SIGFPE,  SIGSYS};

bool is_terminating(int s) { return s == SIGINT || s == SIGTERM || s == SIGHUP || s == SIGQUIT; }

// Lines still buffered in the standard-output sink would be lost by _exit.
void flush_log_sinks() {
    std::cout.flush();
    std::fflush(nullptr);
}

void exit_on_signal(int s) { exit_program(s); }

// How often a quit that waits in the job queue looks whether a job ahead of
// it holds the queue.
const guint held_check_ms = 50;

// The quit's way past a held queue: ends the program at once when a job
// waits in a dialog's nested loop (a root prompt, a question a person
// opened), which keeps the queue, and the quit in it, from running until
// the dialog is closed. Run by every loop on the default context, nested or
// not.
gboolean exit_if_queue_held(gpointer s) {
    if (pel_io->held())
        exit_program(GPOINTER_TO_INT(s));
    return G_SOURCE_CONTINUE;
}

// A scan still running will not come to its end: said with what it was asked
// to scan, as the scans still waiting are.
void journal_running_scan_terminated() {
    if (!pel_scanner || !pel_scanner->is_active())
        return;
    const std::string text =
        naming_paths(gettext("Scanning terminated, the program ended first:"), pel_scanner->paths());
    PEL_LOG(LOG_WARNING, text);
    journal()->mess_at_exit(notify::errors, "Scanner", text);
}

} // namespace

void pel_main_t::init_signals() {
    // Threads started later from here inherit the mask: a write to a closed
    // socket or pipe fails with EPIPE instead of ending the process.
    sigset_t set;
    sigemptyset(&set);
    sigprocmask(SIG_BLOCK, nullptr, &set);
    sigaddset(&set, SIGPIPE);
    sigaddset(&set, SIGALRM);
    sigprocmask(SIG_BLOCK, &set, nullptr);
    for (int s : handled_signals)
        signals_->add(s);
    // Armed once: the first signal decides, later ones stay pending.
    signals_->async_wait(
        boost::bind(&pel_main_t::signal_received, this, boost::placeholders::_1, boost::placeholders::_2));
}

void pel_main_t::signal_received(const boost::system::error_code& error, int s) {
    // The wait is cancelled when the signal set is destroyed at exit: that is
    // no signal, and must not start a second exit.
    if (error)
        return;
    if (is_terminating(s)) {
        // Before the job queue exists there is nothing to save yet.
        if (!pel_io)
            _exit(s);
        // Queued behind the work posted before it, so that a journal record
        // or a result on its way is stored too. A job waiting in a nested
        // main loop would hold it until the session's end kills the program
        // unsaved: a timer of the default context, which nested loops run
        // too, then ends the program at once.
        pel_io->post(boost::bind(&exit_on_signal, s), 0);
        g_timeout_add_full(G_PRIORITY_HIGH, held_check_ms, &exit_if_queue_held, GINT_TO_POINTER(s), nullptr);
        return;
    }
    // A crash: nothing is saved, since the data may be what is broken. The
    // process ends here, on the asio thread, without running the exit
    // handlers, which would destroy this object and the service that runs
    // this very handler.
    finish_session();
    PEL_LOG(LOG_WARNING, pel_utils::format(gettext("recieved signal %s(%d)"), strsignal(s), s));
    if (log_level() >= LOG_INFO) {
        const std::string trace = pel_utils::backtrace();
        if (!trace.empty())
            PEL_LOG(LOG_INFO, trace);
    }
    flush_log_sinks();
    _exit(s);
}

void exit_program(int status) {
    PEL_ASSERT_GTK_THREAD();
    // A root command whose end nobody will act on must not act either: its
    // front end goes before anything is stored.
    pel_main()->stop_su_cmds();
    // A script run nobody will hear of (a hung read of the agent's settings)
    // must not outlive the program.
    stop_bounded_runs();
    pel_main()->store_scan_results();
    pel_main()->remove_socket_files();
    finish_session();
    flush_log_sinks();
    // Worker threads still run and use the singletons the exit handlers
    // would destroy; everything worth keeping has been saved above.
    _exit(status);
}

void pel_main_t::store_scan_results() {
    // Written within seconds of every change while the program runs; here
    // at once, with whatever changed since. Each store on its own: one list
    // that cannot be written must not cost the others.
    if (results_) {
        try {
            results_->store();
        } catch (const std::exception& e) {
            PEL_LOG(LOG_WARNING, "cannot store scan results: " << e.what());
        }
    }
    if (sc_results_) {
        try {
            sc_results_->store();
        } catch (const std::exception& e) {
            PEL_LOG(LOG_WARNING, "cannot store scan results: " << e.what());
        }
    }
    // The files stored as they change (the scan modes and targets, the
    // conditions), and any waiting for another try after a failed write, are
    // tried now: nothing is left for later. What that tells goes into the
    // journal below.
    if (!state_writer().try_all_now())
        PEL_LOG(LOG_WARNING, "cannot store the state files: still being written");
    // Records still on their way to the GTK thread (a dialog's loop may
    // hold the queue), then the scan that will not end and the scans still
    // waiting for the scanner that will not run: said before the journal is
    // kept.
    journal()->keep_pending_at_exit();
    journal_running_scan_terminated();
    journal_waiting_scans_not_run();
    try {
        journal()->store();
    } catch (const std::exception& e) {
        PEL_LOG(LOG_WARNING, "cannot store scan results: " << e.what());
    }
}

void pel_main_t::remove_socket_files() {
    remove_command_socket();
    if (agent_handler_)
        agent_handler_->remove_socket_files();
}

bool pel_main_t::confirm_quit() {
    PEL_ASSERT_GTK_THREAD();
    const bool ask = pel_utils::to_bool(conditions()->data()["ConfirmQuit"]);
    if (!ask || warlin_api()->get_status() != warlin_api_t::user_running)
        return true;
    GtkWidget* dialog = xml().get("quit_dialog");
    gtk_widget_show(dialog);
    const gint response = gtk_dialog_run(GTK_DIALOG(dialog));
    gtk_widget_hide(dialog);
    if (response != GTK_RESPONSE_OK)
        return false;
    if (gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(xml().get("quit_confirm_checkbutton")))) {
        conditions()->data()["ConfirmQuit"] = "0";
        conditions()->store();
    }
    return true;
}

gboolean pel_main_t::quit(GtkWidget*, gpointer) {
    if (!pel_main()->confirm_quit())
        return TRUE;
    exit_program(0);
    return FALSE;
}

void pel_main_t::init_quit_dialog() {
    GtkWidget* dialog = xml().get("quit_dialog");
    g_signal_connect(xml().get("quit_ok_button"), "clicked", G_CALLBACK(dialog_ok_clicked), dialog);
    g_signal_connect(xml().get("quit_cancel_button"), "clicked", G_CALLBACK(dialog_cancel_clicked), dialog);
}

} // namespace pel
