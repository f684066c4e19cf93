#include "core/kavexd_start.h"

#include <syslog.h>

#include <exception>
#include <thread>

#include <boost/signals2/connection.hpp>

#include "base/dialogs.h"
#include "base/gtk_thread_check.h"
#include "base/staged_wait.h"
#include "base/values.h"
#include "conf/pel_conf.h"
#include "conf/scanner_conf.h"
#include "core/about.h"
#include "base/pel_io.h"
#include "core/pel_main.h"
#include "core/scan_gate.h"
#include "core/start_scanning_pathes.h"
#include "journal/journal.h"
#include "kavexdc/kavexd.h"
#include "kavexdc/kavexd_process.h"
#include "log/pel_log.h"
#include "scanner/pel_scanner.h"
#include "scanner/scanner_page.h"

namespace pel {

std::vector<std::string> kavexd_command(bool es, const pel_conf_t& conf) {
    // An argument vector, not a shell line: the home directory and the agent
    // address are the user's text and may hold anything.
    std::vector<std::string> command = {values::kavex_bin_dir() + "/kavexd", "-ini=" + values::kavex_ini()};
    if (es)
        command.push_back("-a=" + conf.AgentAddress);
    return command;
}

namespace {

// The lines of the daemon's output its failure box shows at most.
const int box_lines = 20;

// The daemon objects of this process, made once at start-up and kept for its
// life: the slot of their signal holds them too, and the use lock must stay
// taken. Whether a start or check of them runs is the scan gate's to know.
// GTK thread.
struct daemon_objects_t {
    kavexd_ptr daemon;
    kavexd_process_ptr process;
    // The refresh asks whether a daemon not known to answer does now; one
    // question at a time.
    bool looking = false;
};

daemon_objects_t& objects() {
    static daemon_objects_t o;
    return o;
}

// The check found a daemon that answered before gone: until its start
// reports, scanning is shown as unavailable.
void daemon_restarting() {
    if (!daemon_attempt_running() || daemon_state() != daemon_state_t::active)
        return;
    PEL_LOG(LOG_WARNING, "the scanning daemon does not answer, it is started again");
    set_daemon_state(daemon_state_t::restarting);
}

// It answers: the gate opens, and the scans that waited for it start; a
// scan that found it gone sends its unanswered files once more.
void daemon_is_active() {
    const daemon_state_t before = daemon_state();
    set_daemon_state(daemon_state_t::active);
    pel_scanner->daemon_answers(true);
    // Its virus records can be counted now.
    if (before != daemon_state_t::active)
        update_about();
}

// The check found the daemon answering: a report like a start's, without
// joining it once more.
void daemon_answers() {
    PEL_ASSERT_GTK_THREAD();
    set_daemon_attempt_running(false);
    daemon_is_active();
}

// Any thread.
void post_check_daemon() { pel_io->post(&check_daemon, 0); }

// Whether the daemon answers now: a wait of up to its answer deadline, for
// a daemon that is stopped or stuck. Any thread but the GTK one.
bool daemon_answers_now(const kavexd_process_ptr& process) {
    PEL_ASSERT_OFF_GTK_THREAD();
    return process->is_active();
}

// This program stops using a daemon whose start failed: a wait for the
// shared start lock, which another process's start may hold. Any thread but
// the GTK one.
void release_daemon(const kavexd_ptr& daemon) {
    PEL_ASSERT_OFF_GTK_THREAD();
    try {
        daemon->release();
    } catch (const std::exception& e) {
        PEL_LOG(LOG_WARNING, e.what());
    }
}

// `check`: the daemon answered before; it is first asked whether it still
// does, and started only when it does not.
void run_start(kavexd_ptr daemon, kavexd_process_ptr process, bool check) {
    std::thread([daemon, process, check] {
        if (check) {
            if (daemon_answers_now(process)) {
                pel_io->post([] { daemon_answers(); }, 0);
                return;
            }
            pel_io->post([] { daemon_restarting(); }, 0);
        }
        int status = start_failed;
        std::string output;
        // An error escaping this thread would end the program; the user is
        // told instead, and the program runs on without scanning.
        try {
            // What this start says; one start runs at a time.
            const boost::signals2::scoped_connection said =
                process->on_started.connect([&status, &output](int s, const std::string& text) {
                    status = s;
                    output = text;
                });
            daemon->add_ref();
        } catch (const std::exception& e) {
            status = start_failed;
            output = e.what();
        }
        post_daemon_state(daemon, process, status, output);
    }).detach();
}

// What the refresh's question found, on the GTK thread.
void looked_for_daemon(bool answers) {
    PEL_ASSERT_GTK_THREAD();
    daemon_objects_t& o = objects();
    o.looking = false;
    if (!answers)
        return;
    // A scan that found it gone while a start of it was still under way
    // sends its files again now, rather than wait for that start.
    if (daemon_state() == daemon_state_t::active) {
        pel_scanner->daemon_answers(true);
        return;
    }
    PEL_LOG(LOG_INFO, "the scanning daemon answers");
    // A start still under way (or held) reports later; the daemon that
    // answers meanwhile, started by somebody else, serves at once.
    if (daemon_attempt_running()) {
        daemon_is_active();
        return;
    }
    // After a failed start this program gave up its use of the daemon: it
    // joins it again, and the join reports as a start does. A daemon that
    // answers is not started again.
    set_daemon_attempt_running(true);
    run_start(o.daemon, o.process, false);
}

// Asks, on a thread of its own, whether a daemon not known to answer does
// now. Never starts one.
void look_for_daemon() {
    daemon_objects_t& o = objects();
    if (o.looking || !o.daemon)
        return;
    o.looking = true;
    const kavexd_process_ptr process = o.process;
    std::thread([process] {
        bool answers = false;
        try {
            answers = daemon_answers_now(process);
        } catch (const std::exception& e) {
            PEL_LOG(LOG_WARNING, e.what());
        }
        pel_io->post([answers] { looked_for_daemon(answers); }, 0);
    }).detach();
}

} // namespace

void start_kavexd(bool es, const pel_conf_t& conf, const scanner_conf_t& sc_conf) {
    // A start that never ends is given up after a minute and told like any
    // failed start; the program's tests shorten the minute.
    const unsigned start_bound_ms =
        staged_wait_ms("KAVEX_TEST_DAEMON_START_MS", kavex::dc::kavexd_process_t::default_start_bound_ms);
    const kavexd_process_ptr process = std::make_shared<kavex::dc::kavexd_process_t>(
        kavexd_command(es, conf), sc_conf.daemon_socket, sc_conf.daemon_pid_file, start_bound_ms);
    connect_scan_requests();
    // Whatever the first start finds, it is an attempt that has to report
    // before another begins.
    set_daemon_attempt_running(true);
    kavexd_ptr daemon;
    try {
        // Other users of the daemon may still need it when this program ends.
        daemon = std::make_shared<kavex::dc::kavexd_t>(*process, kavex::dc::kavexd_t::never_stops,
                                                       sc_conf.daemon_socket + ".lock");
    } catch (const std::exception& e) {
        // Whether a daemon answers all the same is asked where a start would
        // have asked it, off the GTK thread.
        const std::string error = e.what();
        std::thread([process, error] { post_daemon_state(nullptr, process, start_failed, error); }).detach();
        return;
    }
    // Kept for the rest of the process: the daemon holds the process by
    // reference and its use lock must stay taken.
    daemon_objects_t& o = objects();
    o.daemon = daemon;
    o.process = process;
    run_start(daemon, process, false);
}

void connect_scan_requests() {
    // Whatever finds the daemon gone or broken has it checked, as often as
    // it is raised; the check is made on the GTK thread, where the gate
    // lives, one at a time.
    if (pel_scanner)
        pel_scanner->daemon_unreachable.connect(&post_check_daemon);
    // A Start that found the scanner not ready: its scan waits like any
    // other, or runs at once when the gate opened meanwhile.
    if (sc_panel_t* page = pel_main()->sc_panel())
        page->scan_must_wait.connect(&request_scan);
}

void check_daemon() {
    PEL_ASSERT_GTK_THREAD();
    daemon_objects_t& o = objects();
    // A start under way reports when it ends, a minute later when it is
    // stuck; a daemon that answers meanwhile (started by somebody else)
    // serves at once.
    if (daemon_attempt_running()) {
        look_for_daemon();
        return;
    }
    // Start-up could not even set it up: nothing can start it, and the scans
    // waiting for it hear so at once.
    if (!o.daemon) {
        journal_scan_waits_for_daemon();
        return;
    }
    set_daemon_attempt_running(true);
    // A daemon whose start failed is not looked for: it is started again.
    const bool failed = daemon_state() == daemon_state_t::failed;
    if (failed)
        PEL_LOG(LOG_INFO, "the scanning daemon could not be started before, it is tried again");
    run_start(o.daemon, o.process, !failed);
}

void follow_daemon() {
    PEL_ASSERT_GTK_THREAD();
    if (daemon_state() == daemon_state_t::active)
        check_daemon();
    else
        look_for_daemon();
}

void post_daemon_state(kavexd_ptr daemon, kavexd_process_ptr process, int /*status*/, const std::string& output) {
    const bool active = daemon_answers_now(process);
    if (!active && daemon)
        release_daemon(daemon);
    pel_io->post([active, output] { apply_daemon_state(active, output); }, 0);
}

void apply_daemon_state(bool active, std::string output) {
    PEL_ASSERT_GTK_THREAD();
    set_daemon_attempt_running(false);
    const daemon_state_t before = daemon_state();
    if (active) {
        daemon_is_active();
        return;
    }
    const std::string disabled = daemon_failed_text();
    // All it said, not only its last line: the cause is often earlier.
    PEL_LOG(LOG_WARNING, disabled << "\n" << output);
    set_daemon_failure(output);
    set_daemon_state(daemon_state_t::failed);
    pel_scanner->daemon_answers(false);
    // Those scans stay queued; a scan asked for later tries the daemon again.
    journal_scan_waits_for_daemon();
    // One warning for a run of failed attempts, not one per request that
    // tried again: the scanner page and the tile keep saying it meanwhile.
    if (before == daemon_state_t::failed)
        return;
    journal()->mess(notify::errors, "Scanner", disabled + "\n" + output);
    // The cause is often said before the last line: the box shows as much
    // as a box can hold.
    pel_utils::show_warning(disabled + "\n" + daemon_output_tail(output, box_lines));
}

std::string daemon_output_tail(const std::string& output, int lines) {
    std::string::size_type pos = output.size();
    for (int i = 0; i <= lines && pos != 0; ++i) {
        pos = output.rfind('\n', pos - 1);
        if (pos == std::string::npos) {
            pos = 0;
            break;
        }
    }
    return output.substr(pos);
}

} // namespace pel
