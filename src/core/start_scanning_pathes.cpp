#include "core/start_scanning_pathes.h"

#include <libintl.h>
#include <malloc.h>
#include <syslog.h>

#include <chrono>
#include <ctime>
#include <exception>
#include <unordered_set>
#include <utility>

#include "base/display_name.h"
#include "base/encode_uri.h"
#include "base/gtk_thread_check.h"
#include "base/pel_io.h"
#include "base/staged_wait.h"
#include "base/uri_error.h"
#include "conf/pel_conf.h"
#include "core/kavexd_start.h"
#include "core/pel_main.h"
#include "core/scan_gate.h"
#include "journal/journal.h"
#include "log/pel_log.h"
#include "scanner/pel_scanner.h"
#include "scanner/scan_parts.h"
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

// A request's file address that names no file, as the journal tells it.
std::string not_a_file_address_text(const uri_error_t& e) {
    return std::string(gettext("Not scanned, not a file address Kavex for Linux can read:")) + " " +
           pel_utils::display_path(e.uri()) + " - " + e.reason();
}

// How long the parts of a request that came in several starts are waited
// for once none comes: longer than a start waits for a starting program to
// listen (sockets/single_instance.h), so that every start that hands its
// part over at all is in time.
const unsigned int parts_wait_ms = 40000;

// The parts of requests that came in several starts, until each is whole.
// GTK thread.
struct waiting_parts_t {
    scan_parts_t parts;
    // A check of the parts' bound is queued.
    bool check_queued = false;
};

waiting_parts_t& waiting_parts() {
    static waiting_parts_t w;
    return w;
}

scan_parts_t::clock_type::duration parts_quiet() {
    return std::chrono::milliseconds(staged_wait_ms("KAVEX_TEST_PARTS_WAIT_MS", parts_wait_ms));
}

void check_parts_later();

// The requests whose missing parts are no longer waited for: what came of
// each is scanned as one request, and the journal says that some of the
// files picked never reached the program.
void give_up_on_late_parts() {
    waiting_parts().check_queued = false;
    bool gave_up = false;
    for (scan_parts_t::cut_short_t& request :
         waiting_parts().parts.expire(scan_parts_t::clock_type::now(), parts_quiet())) {
        gave_up = true;
        PEL_LOG(LOG_INFO, "scan: " << request.missing << " of the " << request.count
                                   << " parts of a request did not come whole; scanning what came");
        journal_scanner(notify::errors, request.text());
        if (!request.paths.empty())
            start_scanning_pathes(std::move(request.paths));
    }
    // The pieces were many small blocks, most of them made on the command
    // server's threads, in their arenas. glibc keeps what is freed there for
    // the process's next allocations, so that a burst of pieces nobody
    // completes would hold the program at its peak for good; this gives the
    // whole free pages of every arena back to the system. Given up requests
    // are rare, the walk over the heap is cheap beside them.
    if (gave_up)
        ::malloc_trim(0);
    check_parts_later();
}

// One check at a time, queued for when the first request waiting reaches
// its bound (the queue counts whole seconds).
void check_parts_later() {
    waiting_parts_t& w = waiting_parts();
    if (w.check_queued)
        return;
    const boost::optional<scan_parts_t::clock_type::time_point> next = w.parts.next_expiry(parts_quiet());
    if (!next)
        return;
    const auto left = *next - scan_parts_t::clock_type::now();
    const long seconds = left.count() > 0 ? std::chrono::duration_cast<std::chrono::seconds>(left).count() + 1 : 0;
    w.check_queued = true;
    pel_io->post(&give_up_on_late_parts, seconds > 0 ? std::time(nullptr) + seconds : 0);
}

} // namespace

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

void start_scanning_part(const scan_part_t& part, unsigned piece, unsigned pieces, std::vector<std::string> paths) {
    PEL_ASSERT_GTK_THREAD();
    scan_parts_t::outcome_t outcome =
        waiting_parts().parts.add(part, piece, pieces, std::move(paths), scan_parts_t::clock_type::now());
    switch (outcome.added) {
    case scan_parts_t::added_t::complete:
        PEL_LOG(LOG_INFO, "scan: the " << part.count << " parts of request " << part.request << " came, "
                                       << outcome.paths.size() << " paths");
        start_scanning_pathes(std::move(outcome.paths));
        break;
    case scan_parts_t::added_t::alone:
        PEL_LOG(LOG_WARNING, "scan: part " << part.text() << ", piece " << piece << " of " << pieces
                                           << ": of no request waiting; scanned as a request of its own");
        start_scanning_pathes(std::move(outcome.paths));
        break;
    case scan_parts_t::added_t::waiting:
        check_parts_later();
        break;
    case scan_parts_t::added_t::repeated:
        break;
    }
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
    const std::vector<std::string> parts = waiting_parts().parts.waiting_paths();
    waiting.insert(waiting.end(), parts.begin(), parts.end());
    if (waiting.empty())
        return;
    const std::string text = naming_paths(gettext("Not scanned, the program ended first:"), waiting);
    PEL_LOG(LOG_WARNING, text);
    journal()->mess_at_exit(notify::errors, "Scanner", text);
}

} // namespace pel
