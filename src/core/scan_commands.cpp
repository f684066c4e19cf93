#include "core/scan_commands.h"

#include <libintl.h>
#include <syslog.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <utility>

#include "base/encode_uri.h"
#include "base/uri_error.h"
#include "base/pel_io.h"
#include "base/staged_wait.h"
#include "base/text_utils.h"
#include "conf/pel_conf.h"
#include "core/pel_main.h"
#include "core/start_scanning_pathes.h"
#include "journal/journal.h"
#include "journal/named_paths.h"
#include "log/pel_log.h"
#include "scanner/scan_parts_keeper.h"
#include "scanner/scanning_pathes.h"
#include "scanner/taken_scans.h"
#include "sockets/arriving_path.h"

namespace pel {

namespace {

// How long the parts of a request that came in several starts are waited
// for once none comes: longer than a start waits for a starting program to
// listen (sockets/single_instance.h), so that every start that hands its
// part over at all is in time.
const unsigned int parts_wait_ms = 40000;

// What the scans on their way to the GTK thread and those in the scanner's
// queue may hold together: as much as the parts of requests may (the scans
// they become wait here), and far more than a person picks.
const taken_scans_t::limits_t waiting_scans_limits = {800 * 1000, 128 * 1024 * 1024};

void journal_scanner(const std::string& text) {
    PEL_LOG(LOG_WARNING, text);
    journal()->mess(notify::errors, "Scanner", text);
}

taken_scans_t& taken_scans() {
    static taken_scans_t* const taken = new taken_scans_t(
        waiting_scans_limits, [] { return std::make_pair(scanning_pathes().size(), scanning_pathes().bytes()); });
    return *taken;
}

// On the GTK thread: every request that waits reaches the scanner, or its
// queue, as it came; the scan copies its paths once.
void scan_taken() {
    taken_scans_t::taken_t taken = taken_scans().take();
    for (const taken_scans_t::request_t& request : taken.requests) {
        if (!request.said.empty())
            journal_scanner(request.said);
        if (!request.paths->empty())
            request_scan(*request.paths, pel_main()->conf()->ScannerExcludedPaths, false);
    }
    if (taken.refused > 0)
        journal_scanner(std::string(gettext("Not scanned, too many files already wait for the scanner:")) + " " +
                        named_paths(taken.refused_first, taken.refused));
}

void post_scan(std::vector<std::string> paths, const std::string& said = std::string()) {
    if (taken_scans().add(std::move(paths), said))
        pel_io->post(&scan_taken, 0);
}

// A file address that names no file is left out, and told: some other name
// in its place would be scanned, and acted on. So is a path no file can
// have, before it is kept anywhere; in one record for the command, however
// many of them a peer sends.
std::vector<std::string> local_paths(std::vector<std::string> paths) {
    std::vector<std::string> local;
    local.reserve(paths.size());
    std::vector<std::string> unfit;
    std::size_t unfit_count = 0;
    for (const std::string& path : paths) {
        try {
            std::string named = encode_uri(path);
            // An empty text is no path: a piece that only announces a part
            // of a request carries it, and it goes on as it always has.
            const std::string reason = named.empty() ? std::string() : kavex::ipc::unfit_path_reason(named);
            if (reason.empty()) {
                local.push_back(std::move(named));
            } else if (++unfit_count <= named_paths_max) {
                unfit.push_back(kavex::ipc::brief_path(named) + " - " + reason);
            }
        } catch (const uri_error_t& e) {
            journal_scanner(not_a_file_address_text(e));
        }
    }
    if (unfit_count > 0) {
        std::string text = unfit_count == 1 ? gettext("Not scanned, no file can have this path:")
                                            : gettext("Not scanned, no file can have these paths:");
        for (std::size_t i = 0; i < unfit.size(); ++i)
            text += (i == 0 ? " " : "; ") + unfit[i];
        if (unfit_count > unfit.size())
            text += " " +
                    pel_utils::format(gettext("and %lu more"), static_cast<unsigned long>(unfit_count - unfit.size()));
        journal_scanner(text);
    }
    return local;
}

// On the keeper's watch: what came of the request is scanned as one, and the
// journal says that some of the files picked were not.
void given_up(scan_parts_t::cut_short_t request) {
    PEL_LOG(LOG_INFO, "scan: " << request.missing << " of the " << request.count
                               << " parts of a request did not come whole; scanning what came");
    post_scan(std::move(request.paths), request.text());
}

// Lives as long as the process, as the command server whose threads use it.
scan_parts_keeper_t& waiting_parts() {
    static scan_parts_keeper_t* const keeper = new scan_parts_keeper_t(
        std::chrono::milliseconds(staged_wait_ms("KAVEX_TEST_PARTS_WAIT_MS", parts_wait_ms)), &given_up);
    return *keeper;
}

} // namespace

void take_scan(std::vector<std::string> paths) { post_scan(local_paths(std::move(paths))); }

void take_scan_part(const scan_part_t& part, unsigned piece, unsigned pieces, std::vector<std::string> paths) {
    scan_parts_t::outcome_t outcome = waiting_parts().add(part, piece, pieces, local_paths(std::move(paths)));
    switch (outcome.added) {
    case scan_parts_t::added_t::complete:
        PEL_LOG(LOG_INFO, "scan: the " << part.count << " parts of request " << part.request << " came, "
                                       << outcome.paths.size() << " paths");
        post_scan(std::move(outcome.paths));
        break;
    case scan_parts_t::added_t::alone:
        PEL_LOG(LOG_WARNING, "scan: part " << part.text() << ", piece " << piece << " of " << pieces
                                           << ": of no request waiting; scanned as a request of its own");
        post_scan(std::move(outcome.paths));
        break;
    case scan_parts_t::added_t::refused:
        PEL_LOG(LOG_WARNING, "scan: part " << part.text() << ", piece " << piece << " of " << pieces << ": refused, "
                                           << outcome.refused
                                           << " paths more than the requests waiting may hold; not scanned");
        break;
    case scan_parts_t::added_t::waiting:
    case scan_parts_t::added_t::repeated:
        break;
    }
}

std::vector<std::string> first_waiting_command_paths(std::size_t n, std::size_t& all) {
    std::size_t parts = 0;
    std::vector<std::string> first = taken_scans().first_waiting_paths(n, all);
    const std::vector<std::string> first_parts = waiting_parts().first_waiting_paths(n, parts);
    first.insert(first.end(), first_parts.begin(), first_parts.end());
    first.resize(std::min(first.size(), n));
    all += parts;
    return first;
}

} // namespace pel
