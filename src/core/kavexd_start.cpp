#include "core/kavexd_start.h"

#include <syslog.h>

#include <exception>
#include <thread>

#include <boost/bind/bind.hpp>
#include <libintl.h>

#include "base/dialogs.h"
#include "base/gtk_thread_check.h"
#include "base/values.h"
#include "conf/pel_conf.h"
#include "conf/scanner_conf.h"
#include "core/about.h"
#include "core/control_panel/control_panel.h"
#include "base/pel_io.h"
#include "core/pel_main.h"
#include "core/scan_gate.h"
#include "core/start_scanning_pathes.h"
#include "kavexdc/kavexd.h"
#include "kavexdc/kavexd_process.h"
#include "log/pel_log.h"
#include "scanner/pel_scanner.h"
#include "scanner/scan_refused.h"
#include "scanner/scanning_pathes.h"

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

// The daemon objects of this process, made once at start-up and kept for its
// life: the slot of their signal holds them too, and the use lock must stay
// taken. GTK thread.
struct daemon_objects_t {
    kavexd_ptr daemon;
    kavexd_process_ptr process;
    // A start (the first or a later one) runs and has not reported yet.
    bool starting = false;
};

daemon_objects_t& objects() {
    static daemon_objects_t o;
    return o;
}

// The start found the daemon gone: until it reports, scanning is shown as
// unavailable.
void daemon_restarting() {
    if (!objects().starting)
        return;
    PEL_LOG(LOG_WARNING, "the scanning daemon does not answer, it is started again");
    set_daemon_restarting();
    apply_scan_gate();
    pel_main()->panel()->update();
}

// `again`: the daemon ran before, and is first asked whether it still does.
void run_start(kavexd_ptr daemon, kavexd_process_ptr process, bool again) {
    std::thread([daemon, process, again] {
        // An error escaping this thread would end the program; the user is
        // told instead, and the program runs on without scanning.
        try {
            if (again && !process->is_active())
                pel_io->post([] { daemon_restarting(); }, 0);
            daemon->add_ref();
        } catch (const std::exception& e) {
            post_daemon_state(daemon, process, start_failed, e.what());
        }
    }).detach();
}

} // namespace

void start_kavexd(bool es, const pel_conf_t& conf, const scanner_conf_t& sc_conf) {
    const kavexd_process_ptr process = std::make_shared<kavex::dc::kavexd_process_t>(
        kavexd_command(es, conf), sc_conf.daemon_socket, sc_conf.daemon_pid_file);
    // Whatever finds the daemon gone has it checked; the check is made on
    // the GTK thread, where the state of the daemon lives.
    if (pel_scanner)
        pel_scanner->daemon_unreachable.connect([] { pel_io->post([] { check_daemon(); }, 0); });
    kavexd_ptr daemon;
    try {
        // Other users of the daemon may still need it when this program ends.
        daemon = std::make_shared<kavex::dc::kavexd_t>(*process, kavex::dc::kavexd_t::never_stops,
                                                       sc_conf.daemon_socket + ".lock");
    } catch (const std::exception& e) {
        post_daemon_state(daemon, process, start_failed, e.what());
        return;
    }
    // The slot keeps both objects for the rest of the process: the daemon
    // holds the process by reference and its use lock must stay taken.
    process->on_started.connect(
        boost::bind(&post_daemon_state, daemon, process, boost::placeholders::_1, boost::placeholders::_2));
    daemon_objects_t& o = objects();
    o.daemon = daemon;
    o.process = process;
    o.starting = true;
    run_start(daemon, process, false);
}

void check_daemon() {
    PEL_ASSERT_GTK_THREAD();
    daemon_objects_t& o = objects();
    if (o.starting || !o.daemon)
        return;
    o.starting = true;
    run_start(o.daemon, o.process, true);
}

namespace {

// Once the daemon answers: the scans asked for while it did not yet run
// start now when scanning is `enabled`; otherwise the journal says they were
// not started. Nothing waits afterwards either way, unless a scan still runs
// (the daemon was only checked): its end offers them.
void run_waiting_scans(bool enabled) {
    if (scanning_pathes().empty() || pel_scanner->is_active())
        return;
    if (enabled) {
        const pel_conf_t& conf = *pel_main()->conf();
        try {
            pel_scanner->scan(scanning_pathes().get(), false, scanning_pathes().get_excluded(),
                              conf.ScannerCheckArchives, conf.ScannerScanFileTimeout, conf.ScannerMaxFileSizeToScan);
        } catch (const std::exception& e) {
            PEL_LOG(LOG_WARNING, e.what());
        }
    } else {
        // The daemon answers, so only the administrator keeps them from
        // running. Kept, they would wait for a scanner that never takes
        // them, and those who asked would never hear why.
        journal_scan_refused(naming_paths(scan_blocked_text(), scanning_pathes().get()));
    }
    scanning_pathes().clear();
}

} // namespace

void post_daemon_state(kavexd_ptr daemon, kavexd_process_ptr process, int status, const std::string& output) {
    pel_io->post([daemon, process, status, output] { apply_daemon_state(daemon, process, status, output); }, 0);
}

void apply_daemon_state(kavexd_ptr daemon, kavexd_process_ptr process, int /*status*/, std::string output) {
    PEL_ASSERT_GTK_THREAD();
    objects().starting = false;
    const bool active = process->is_active();
    const bool was_available = daemon_available();
    set_daemon_active(active);
    const bool enabled = apply_scan_gate();
    pel_scanner->daemon_answers(active);
    // The scanner's tile tells whether its daemon is there.
    if (was_available != daemon_available())
        pel_main()->panel()->update();
    if (active) {
        update_about();
        run_waiting_scans(enabled);
        return;
    }
    if (daemon) {
        try {
            daemon->release();
        } catch (const std::exception& e) {
            PEL_LOG(LOG_WARNING, e.what());
        }
    }
    // Those scans stay queued; a scan asked for later tries the daemon again.
    if (!scanning_pathes().empty())
        journal_scan_waits_for_daemon(scanning_pathes().get());
    pel_utils::show_warning(std::string(gettext("Scanner disabled, cannot start kavexd:")) + "\n" +
                            daemon_output_tail(output));
}

std::string daemon_output_tail(const std::string& output) {
    std::string::size_type pos = output.size();
    for (int i = 0; i < 2 && pos != 0; ++i) {
        pos = output.rfind('\n', pos - 1);
        if (pos == std::string::npos) {
            pos = 0;
            break;
        }
    }
    return output.substr(pos);
}

} // namespace pel
