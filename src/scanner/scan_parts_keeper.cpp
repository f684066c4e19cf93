#include "scanner/scan_parts_keeper.h"

#include <malloc.h>

#include <utility>

namespace pel {

scan_parts_keeper_t::scan_parts_keeper_t(clock_type::duration quiet, given_up_t given_up,
                                         const scan_parts_t::limits_t& limits)
    : quiet_(quiet), given_up_(std::move(given_up)), parts_(limits) {}

scan_parts_keeper_t::~scan_parts_keeper_t() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    if (watch_.joinable())
        watch_.join();
}

scan_parts_t::outcome_t scan_parts_keeper_t::add(const scan_part_t& part, unsigned piece, unsigned pieces,
                                                 std::vector<std::string> paths) {
    std::lock_guard<std::mutex> lock(mutex_);
    scan_parts_t::outcome_t outcome = parts_.add(part, piece, pieces, std::move(paths), clock_type::now());
    if (!parts_.empty()) {
        if (!watch_.joinable())
            watch_ = std::thread([this] { watch(); });
        changed_.notify_all();
    }
    return outcome;
}

std::vector<std::string> scan_parts_keeper_t::first_waiting_paths(std::size_t n, std::size_t& all) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return parts_.first_waiting_paths(n, all);
}

void scan_parts_keeper_t::watch() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!stopping_) {
        const boost::optional<clock_type::time_point> next = parts_.next_expiry(quiet_);
        if (!next) {
            changed_.wait(lock);
            continue;
        }
        // A new piece moves its request's bound later, never earlier: what
        // wakes this early only looks again.
        changed_.wait_until(lock, *next);
        std::vector<scan_parts_t::cut_short_t> given = parts_.expire(clock_type::now(), quiet_);
        if (given.empty())
            continue;
        lock.unlock();
        for (scan_parts_t::cut_short_t& request : given)
            given_up_(std::move(request));
        given.clear();
        // The pieces were many small blocks, made on the command server's
        // threads, in their arenas. glibc keeps what is freed there for the
        // process's next allocations, so that a burst of pieces nobody
        // completes would hold the program at its peak for good; this gives
        // the whole free pages of every arena back to the system. Given up
        // requests are rare, the walk over the heap is cheap beside them.
        ::malloc_trim(0);
        lock.lock();
    }
}

} // namespace pel
