#include "core/scan_gate.h"

#include "base/gtk_thread_check.h"
#include "conf/pel_conf.h"
#include "conf/rights.h"
#include "core/pel_main.h"
#include "scanner/pel_scanner.h"
#include "scanner/scanner_page.h"

namespace pel {

namespace {

enum class daemon_state_t { starting, active, restarting, inactive };

// The daemon's start reports on the GTK thread; the rights change later, and
// must not forget what it said.
daemon_state_t daemon_state = daemon_state_t::starting;

} // namespace

void set_daemon_active(bool active) {
    PEL_ASSERT_GTK_THREAD();
    daemon_state = active ? daemon_state_t::active : daemon_state_t::inactive;
}

void set_daemon_restarting() {
    PEL_ASSERT_GTK_THREAD();
    daemon_state = daemon_state_t::restarting;
}

bool daemon_failed() {
    PEL_ASSERT_GTK_THREAD();
    return daemon_state == daemon_state_t::inactive;
}

bool daemon_available() {
    PEL_ASSERT_GTK_THREAD();
    return daemon_state == daemon_state_t::starting || daemon_state == daemon_state_t::active;
}

bool apply_scan_gate() {
    PEL_ASSERT_GTK_THREAD();
    // Outside central-protection mode every right is granted.
    const bool allowed = pel_main()->conf()->get_rights().get(pel_rights::run_linux_scan);
    const bool enabled = allowed && daemon_state == daemon_state_t::active;
    pel_scanner->set_es_rights(allowed);
    pel_scanner->set_enabled(enabled);
    pel_main()->sc_panel()->set_enable_scanning(daemon_state == daemon_state_t::starting ? allowed : enabled);
    // With the window hidden the control panel does not refresh: the tray
    // hears of it here, when it changes.
    const bool ready = daemon_available();
    if (pel_main()->tray_status.scanner_ready != ready) {
        pel_main()->tray_status.scanner_ready = ready;
        pel_main()->update_tray();
    }
    return enabled;
}

} // namespace pel
