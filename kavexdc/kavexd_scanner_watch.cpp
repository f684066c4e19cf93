#include "kavexdc/kavexd_scanner_watch.h"

#include <algorithm>
#include <cstddef>

#include "kavexdc/kavexd_log.h"
#include "kavexdc/kavexd_probe.h"
#include "kavexdc/kavexd_scanner_parts.h"

using kavexd_scanner_parts::debug;

void kavexd_scanner_t::watch_thread(std::shared_ptr<watch_t> watch) {
    const int64_t probe_after = int64_t(bounds_.probe_after_ms) * 1000;
    const std::chrono::milliseconds tick(std::max(10u, std::min(250u, bounds_.probe_after_ms / 4)));
    int64_t answered_at = watch_t::now_us();
    try {
        std::unique_lock<std::mutex> lock(watch->mutex);
        while (!watch->done) {
            watch->done_cv.wait_for(lock, tick);
            boost::this_thread::interruption_point();
            int64_t oldest = 0;
            for (const auto* slot : watch->slots) {
                const int64_t since = slot->since_us.load(std::memory_order_relaxed);
                if (since != 0 && (oldest == 0 || since < oldest))
                    oldest = since;
            }
            const int64_t t = watch_t::now_us();
            if (watch->done || oldest == 0 || t - oldest < probe_after || t - answered_at < probe_after)
                continue;
            lock.unlock();
            pid_t answering = 0;
            const bool answers =
                kavexd_version_within(socket_path_, static_cast<int>(bounds_.probe_deadline_ms), &answering) != 0;
            lock.lock();
            answered_at = watch_t::now_us();
            // The daemon at the socket answers for itself only: a request
            // held by a daemon whose socket another one has taken since (it
            // may be stopped or stuck, it gets no check of its own) is broken
            // off, and its file goes to the one that answers. A request the
            // answering daemon holds is still at work on something large: it
            // is left to finish.
            std::size_t broken = 0;
            for (auto* slot : watch->slots) {
                if (slot->since_us.load(std::memory_order_relaxed) == 0) {
                    // Between requests, a connection to the replaced daemon
                    // would take the thread's next request to it: the next
                    // one connects anew, without a loss of its own.
                    const pid_t holder = answers ? slot->connector->peer() : 0;
                    if (holder != 0 && answering != 0 && holder != answering)
                        slot->connector->drop();
                    continue;
                }
                const pid_t holder = answers ? slot->connector->peer() : 0;
                if (answers && (holder == 0 || answering == 0 || holder == answering))
                    continue;
                slot->connector->abort();
                ++broken;
            }
            if (broken == 0)
                continue;
            log_t& log = current_logger();
            if (log.verbosity() <= log_t::warning)
                log.log(log_t::warning, answers ? "kavexd was replaced, the requests of the old one are broken off"
                                                : "kavexd does not answer, its requests are broken off");
        }
    } catch (const boost::thread_interrupted&) {
        debug("kavexd_scanner: probe interrupted");
    }
}
