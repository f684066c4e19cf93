#include "core/scan_gate.h"

#include <libintl.h>

#include "base/gtk_thread_check.h"
#include "conf/pel_conf.h"
#include "conf/rights.h"
#include "core/control_panel/control_panel.h"
#include "core/pel_main.h"
#include "core/start_scanning_pathes.h"
#include "scanner/pel_scanner.h"
#include "scanner/scan_refused.h"
#include "scanner/scanner_page.h"
#include "scanner/scanning_pathes.h"

namespace pel {

namespace {

struct gate_t {
    daemon_state_t state = daemon_state_t::starting;
    bool attempt_running = false;
    // What the gate last let through, so that the scans waiting for it run
    // when it opens and not at every refresh.
    bool could_scan = false;
    // The first line of what the last failed start said.
    std::string failure;
};

gate_t& gate() {
    static gate_t g;
    return g;
}

bool scan_allowed() {
    // Outside central-protection mode every right is granted.
    return pel_main()->conf()->get_rights().get(pel_rights::run_linux_scan);
}

// The words beside Start: why a scan asked for there does not start now.
// While the first start runs, a scan asked for simply waits for it.
std::string page_reason(scan_refusal_t refusal) {
    return refusal == scan_refusal_t::daemon_starting ? std::string() : refusal_text(refusal);
}

} // namespace

daemon_state_t daemon_state() {
    PEL_ASSERT_GTK_THREAD();
    return gate().state;
}

void set_daemon_state(daemon_state_t state) {
    PEL_ASSERT_GTK_THREAD();
    gate().state = state;
    apply_scan_gate();
}

bool daemon_attempt_running() {
    PEL_ASSERT_GTK_THREAD();
    return gate().attempt_running;
}

void set_daemon_failure(const std::string& output) {
    PEL_ASSERT_GTK_THREAD();
    std::string::size_type begin = output.find_first_not_of("\n");
    if (begin == std::string::npos)
        begin = output.size();
    gate().failure = output.substr(begin, output.find('\n', begin) - begin);
}

void set_daemon_attempt_running(bool running) {
    PEL_ASSERT_GTK_THREAD();
    gate().attempt_running = running;
}

scan_refusal_t scan_refusal() {
    PEL_ASSERT_GTK_THREAD();
    if (!scan_allowed())
        return scan_refusal_t::not_allowed;
    switch (gate().state) {
    case daemon_state_t::active:
        return scan_refusal_t::none;
    case daemon_state_t::starting:
        return scan_refusal_t::daemon_starting;
    case daemon_state_t::restarting:
        return scan_refusal_t::daemon_restarting;
    case daemon_state_t::failed:
        break;
    }
    return scan_refusal_t::daemon_failed;
}

bool daemon_available() {
    PEL_ASSERT_GTK_THREAD();
    return gate().state == daemon_state_t::starting || gate().state == daemon_state_t::active;
}

std::string refusal_text(scan_refusal_t refusal) {
    switch (refusal) {
    case scan_refusal_t::none:
        return std::string();
    case scan_refusal_t::not_allowed:
        return scan_blocked_text();
    case scan_refusal_t::daemon_failed:
        // The warning's own words, with what the daemon said first.
        return daemon_failed_text() + (gate().failure.empty() ? std::string() : " " + gate().failure);
    case scan_refusal_t::daemon_starting:
    case scan_refusal_t::daemon_restarting:
        break;
    }
    return gettext("Scanner is not available");
}

std::string daemon_failed_text() { return gettext("Scanner disabled, cannot start kavexd:"); }

void apply_scan_gate() {
    PEL_ASSERT_GTK_THREAD();
    const bool allowed = scan_allowed();
    const scan_refusal_t refusal = scan_refusal();
    const bool can_scan = refusal == scan_refusal_t::none;
    pel_scanner->set_es_rights(allowed);
    pel_scanner->set_enabled(can_scan);
    // Start stays usable while the daemon is away: its scan waits for the
    // daemon, and after a failed start asks for it again. Only the
    // administrator greys it.
    pel_main()->sc_panel()->set_enable_scanning(allowed);
    pel_main()->sc_panel()->set_refusal(page_reason(refusal));
    pel_main()->panel()->update_scanner();
    // With the window hidden the control panel does not refresh: the tray
    // hears of it here, when it changes.
    const bool ready = daemon_available();
    if (pel_main()->tray_status.scanner_ready != ready) {
        pel_main()->tray_status.scanner_ready = ready;
        pel_main()->update_tray();
    }
    const bool opened = can_scan && !gate().could_scan;
    gate().could_scan = can_scan;
    if (!allowed)
        refuse_waiting_scans();
    else if (opened)
        run_waiting_scans();
}

} // namespace pel
