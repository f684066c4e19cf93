#include "core/start_scanning_pathes.h"

#include "base/encode_uri.h"
#include "base/gtk_thread_check.h"
#include "conf/pel_conf.h"
#include "core/pel_main.h"
#include "scanner/pel_scanner.h"
#include "scanner/scanning_pathes.h"

namespace pel {

void start_scanning_pathes(std::vector<std::string> paths) {
    PEL_ASSERT_GTK_THREAD();
    for (std::string& path : paths)
        path = encode_uri(path);
    const pel_conf_t& conf = *pel_main()->conf();
    if (pel_scanner->enabled() && !pel_scanner->is_active())
        pel_scanner->scan(paths, false, conf.ScannerExcludedPaths, conf.ScannerCheckArchives,
                          conf.ScannerScanFileTimeout, conf.ScannerMaxFileSizeToScan);
    else
        scanning_pathes().append(paths, conf.ScannerExcludedPaths);
}

} // namespace pel
