#include "core/start_scanning_pathes.h"

#include <libintl.h>
#include <syslog.h>

#include "base/encode_uri.h"
#include "base/gtk_thread_check.h"
#include "conf/pel_conf.h"
#include "conf/rights.h"
#include "core/kavexd_start.h"
#include "core/pel_main.h"
#include "core/scan_gate.h"
#include "journal/journal.h"
#include "log/pel_log.h"
#include "scanner/pel_scanner.h"
#include "scanner/scan_refused.h"
#include "scanner/scanning_pathes.h"

namespace pel {

void start_scanning_pathes(std::vector<std::string> paths) {
    PEL_ASSERT_GTK_THREAD();
    const pel_conf_t& conf = *pel_main()->conf();
    for (std::string& path : paths)
        path = encode_uri(path);
    // Queued, the paths would wait for a scanner that never takes them, and
    // the user who asked would never hear why.
    if (!conf.get_rights().get(pel_rights::run_linux_scan)) {
        journal_scan_refused(naming_paths(scan_blocked_text(), paths));
        return;
    }
    if (pel_scanner->enabled() && !pel_scanner->is_active())
        pel_scanner->scan(paths, false, conf.ScannerExcludedPaths, conf.ScannerCheckArchives,
                          conf.ScannerScanFileTimeout, conf.ScannerMaxFileSizeToScan);
    else {
        scanning_pathes().append(paths, conf.ScannerExcludedPaths);
        if (daemon_failed()) {
            journal_scan_waits_for_daemon(paths);
            // Asked for a scan, the daemon is tried once more.
            check_daemon();
        }
    }
}

void journal_scan_waits_for_daemon(const std::vector<std::string>& paths) {
    // The words of the warning shown when the daemon's start failed, followed
    // by what was asked for.
    const std::string text = naming_paths(gettext("Scanner disabled, cannot start kavexd:"), paths);
    PEL_LOG(LOG_WARNING, text);
    journal()->mess(notify::errors, "Scanner", text);
}

} // namespace pel
