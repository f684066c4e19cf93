#include "core/scan_commands.h"

#include <syslog.h>

#include <chrono>
#include <memory>
#include <utility>

#include "base/encode_uri.h"
#include "base/pel_io.h"
#include "base/staged_wait.h"
#include "conf/pel_conf.h"
#include "core/pel_main.h"
#include "core/start_scanning_pathes.h"
#include "journal/journal.h"
#include "log/pel_log.h"
#include "scanner/scan_parts_keeper.h"

namespace pel {

namespace {

// How long the parts of a request that came in several starts are waited
// for once none comes: longer than a start waits for a starting program to
// listen (sockets/single_instance.h), so that every start that hands its
// part over at all is in time.
const unsigned int parts_wait_ms = 40000;

typedef std::shared_ptr<const std::vector<std::string>> shared_paths_t;

// On the GTK thread: the paths reach the scanner, or its queue, as they are;
// the job holds them once, and the scan copies them once.
void scan_request(const shared_paths_t& paths) {
    request_scan(*paths, pel_main()->conf()->ScannerExcludedPaths, false);
}

void post_scan(std::vector<std::string> paths) {
    const shared_paths_t shared = std::make_shared<const std::vector<std::string>>(std::move(paths));
    pel_io->post([shared] { scan_request(shared); }, 0);
}

std::vector<std::string> local_paths(std::vector<std::string> paths) {
    for (std::string& path : paths)
        path = encode_uri(path);
    return paths;
}

// On the keeper's watch: what came of the request is scanned as one, and the
// journal says that some of the files picked were not.
void given_up(scan_parts_t::cut_short_t request) {
    PEL_LOG(LOG_INFO, "scan: " << request.missing << " of the " << request.count
                               << " parts of a request did not come whole; scanning what came");
    const std::string text = request.text();
    const shared_paths_t shared = std::make_shared<const std::vector<std::string>>(std::move(request.paths));
    pel_io->post(
        [text, shared] {
            PEL_LOG(LOG_WARNING, text);
            journal()->mess(notify::errors, "Scanner", text);
            if (!shared->empty())
                scan_request(shared);
        },
        0);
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

std::vector<std::string> first_waiting_part_paths(std::size_t n, std::size_t& all) {
    return waiting_parts().first_waiting_paths(n, all);
}

} // namespace pel
