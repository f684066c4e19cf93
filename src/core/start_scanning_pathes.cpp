#include "core/start_scanning_pathes.h"

#include "base/encode_uri.h"
#include "base/gtk_thread_check.h"
#include "conf/pel_conf.h"
#include "conf/rights.h"
#include "core/pel_main.h"
#include "scanner/pel_scanner.h"
#include "scanner/scan_refused.h"
#include "scanner/scanning_pathes.h"

namespace pel {

void start_scanning_pathes(std::vector<std::string> paths) {
    PEL_ASSERT_GTK_THREAD();
    const pel_conf_t& conf = *pel_main()->conf();
    // Queued, the paths would wait for a scanner that never takes them, and
    // the user who asked would never hear why.
    if (!conf.get_rights().get(pel_rights::run_linux_scan)) {
        journal_scan_refused(scan_blocked_text());
        return;
    }
    for (std::string& path : paths)
        path = encode_uri(path);
    if (pel_scanner->enabled() && !pel_scanner->is_active())
        pel_scanner->scan(paths, false, conf.ScannerExcludedPaths, conf.ScannerCheckArchives,
                          conf.ScannerScanFileTimeout, conf.ScannerMaxFileSizeToScan);
    else
        scanning_pathes().append(paths, conf.ScannerExcludedPaths);
}

} // namespace pel
