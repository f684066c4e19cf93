#include "core/start_scanning_pathes.h"

#include <libintl.h>
#include <syslog.h>

#include <exception>
#include <unordered_set>

#include "base/display_name.h"
#include "base/encode_uri.h"
#include "base/gtk_thread_check.h"
#include "base/uri_error.h"
#include "conf/pel_conf.h"
#include "core/kavexd_start.h"
#include "core/pel_main.h"
#include "core/scan_commands.h"
#include "core/scan_gate.h"
#include "journal/journal.h"
#include "journal/named_paths.h"
#include "log/pel_log.h"
#include "scanner/pel_scanner.h"
#include "scanner/scan_refused.h"
#include "scanner/scanning_pathes.h"

namespace pel {

namespace {

// The waiting paths the journal already named as waiting for a daemon that
// could not be started: a run of failed attempts names each once. GTK
// thread.
std::unordered_set<std::string>& told_failed() {
    static std::unordered_set<std::string> paths;
    return paths;
}

void journal_scanner(notify::notify_type type, const std::string& text) {
    PEL_LOG(LOG_WARNING, text);
    journal()->mess(type, "Scanner", text);
}

} // namespace

std::string not_a_file_address_text(const uri_error_t& e) {
    return std::string(gettext("Not scanned, not a file address Kavex for Linux can read:")) + " " +
           pel_utils::display_path(e.uri()) + " - " + e.reason();
}

void start_scanning_pathes(std::vector<std::string> paths) {
    PEL_ASSERT_GTK_THREAD();
    std::vector<std::string> local;
    for (const std::string& path : paths) {
        try {
            local.push_back(encode_uri(path));
        } catch (const uri_error_t& e) {
            // Some other name in its place would be scanned, and acted on.
            journal_scanner(notify::errors, not_a_file_address_text(e));
        }
    }
    if (local.empty() && !paths.empty())
        return;
    request_scan(local, pel_main()->conf()->ScannerExcludedPaths, false);
}

void request_scan(const std::vector<std::string>& paths, const std::vector<std::string>& excluded, bool automatic) {
    PEL_ASSERT_GTK_THREAD();
    const scan_refusal_t refusal = scan_refusal();
    if (refusal == scan_refusal_t::not_allowed) {
        // Queued, the paths would wait for a scanner that never takes them,
        // and the user who asked would never hear why.
        journal_scan_refused(naming_paths(refusal_text(refusal), paths));
        return;
    }
    if (refusal == scan_refusal_t::none) {
        if (!pel_scanner->is_active()) {
            const pel_conf_t& conf = *pel_main()->conf();
            pel_scanner->scan(paths, automatic, excluded, conf.ScannerCheckArchives, conf.ScannerScanFileTimeout,
                              conf.ScannerMaxFileSizeToScan);
            return;
        }
        // The end of the running scan offers it.
        scanning_pathes().append(paths, excluded);
        return;
    }
    scanning_pathes().append(paths, excluded);
    journal()->mess(notify::info, "Scanner",
                    naming_paths(gettext("The scan will start as soon as the scanner is ready."), paths));
    // Asked for a scan, a daemon that could not be started is tried once
    // more; while an attempt runs, this one waits for it.
    if (refusal == scan_refusal_t::daemon_failed)
        check_daemon();
}

void run_waiting_scans() {
    PEL_ASSERT_GTK_THREAD();
    told_failed().clear();
    if (scanning_pathes().empty() || pel_scanner->is_active())
        return;
    const pel_conf_t& conf = *pel_main()->conf();
    try {
        // Nobody chose automatic actions for these.
        pel_scanner->scan(scanning_pathes().get(), false, scanning_pathes().get_excluded(), conf.ScannerCheckArchives,
                          conf.ScannerScanFileTimeout, conf.ScannerMaxFileSizeToScan);
    } catch (const std::exception& e) {
        PEL_LOG(LOG_WARNING, e.what());
    }
    scanning_pathes().clear();
}

void refuse_waiting_scans() {
    PEL_ASSERT_GTK_THREAD();
    told_failed().clear();
    if (scanning_pathes().empty())
        return;
    journal_scan_refused(naming_paths(scan_blocked_text(), scanning_pathes().get()));
    scanning_pathes().clear();
}

void journal_scan_waits_for_daemon() {
    PEL_ASSERT_GTK_THREAD();
    const std::vector<std::string> waiting = scanning_pathes().get();
    std::vector<std::string> untold;
    for (const std::string& path : waiting)
        if (!told_failed().count(path))
            untold.push_back(path);
    // Paths that left the queue since are named again should they return.
    told_failed() = std::unordered_set<std::string>(waiting.begin(), waiting.end());
    if (!untold.empty())
        // The words of the warning shown when the daemon's start failed,
        // followed by what was asked for.
        journal_scanner(notify::errors, naming_paths(daemon_failed_text(), untold));
}

void journal_waiting_scans_not_run() {
    std::vector<std::string> waiting = scanning_pathes().get();
    // The record names only the first few: the requests on their way, which
    // may be many, say how many they are.
    std::size_t coming = 0;
    const std::vector<std::string> first_coming = first_waiting_command_paths(named_paths_max, coming);
    const std::size_t all = waiting.size() + coming;
    if (all == 0)
        return;
    waiting.insert(waiting.end(), first_coming.begin(), first_coming.end());
    const std::string text =
        std::string(gettext("Not scanned, the program ended first:")) + " " + named_paths(waiting, all);
    PEL_LOG(LOG_WARNING, text);
    journal()->mess_at_exit(notify::errors, "Scanner", text);
}

} // namespace pel
