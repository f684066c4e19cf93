/*
 * Holds scan requests under one mutex until take() hands them all over, counting their paths and
 * path bytes against limits that also count the scanner's own queue. add() admits or refuses each
 * request whole and says when a job must be queued; take() clears everything and the job flag, so
 * the next add asks again.
 */
#include "scanner/taken_scans.h"

#include <utility>

#include "journal/named_paths.h"

namespace pel {

taken_scans_t::taken_scans_t(const limits_t& limits, waiting_t waiting_beyond)
    : limits_(limits), waiting_beyond_(std::move(waiting_beyond)) {}

bool taken_scans_t::add(std::vector<std::string> paths, const std::string& said) {
    std::size_t bytes = 0;
    for (const std::string& path : paths)
        bytes += path.size();
    // Asked before the lock: the scanner's queue has a lock of its own.
    const std::pair<std::size_t, std::size_t> beyond = waiting_beyond_();
    std::lock_guard<std::mutex> lock(mutex_);
    // A request fits whole or not at all: with 10 waiting here, 5 in the scanner and a limit of 17
    // paths, 2 more fit and 3 do not.
    const bool fits =
        paths_ + beyond.first + paths.size() <= limits_.paths && bytes_ + beyond.second + bytes <= limits_.bytes;
    if (fits) {
        paths_ += paths.size();
        bytes_ += bytes;
    } else {
        for (std::size_t i = 0; i < paths.size() && waiting_.refused_first.size() < named_paths_max; ++i)
            waiting_.refused_first.push_back(paths[i]);
        waiting_.refused += paths.size();
        paths.clear();
    }
    // A refused request with words is still kept, with no paths, so its words reach the journal.
    if (fits || !said.empty())
        waiting_.requests.push_back(
            request_t{std::make_shared<const std::vector<std::string>>(std::move(paths)), said});
    // Set on refusal too, so a refused add still gets the job that reports it.
    const bool first = !job_queued_;
    job_queued_ = true;
    return first;
}

taken_scans_t::taken_t taken_scans_t::take() {
    std::lock_guard<std::mutex> lock(mutex_);
    taken_t taken = std::move(waiting_);
    waiting_ = taken_t();
    paths_ = 0;
    bytes_ = 0;
    job_queued_ = false;
    return taken;
}

std::vector<std::string> taken_scans_t::first_waiting_paths(std::size_t n, std::size_t& all) const {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<std::string> out;
    // Counts accepted paths only; refused ones are not included.
    all = paths_;
    for (const request_t& request : waiting_.requests)
        for (const std::string& path : *request.paths) {
            if (out.size() >= n)
                return out;
            out.push_back(path);
        }
    return out;
}

} // namespace pel
