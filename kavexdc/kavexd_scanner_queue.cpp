// The scanning threads of a scan: each takes the next file from the queue
// (or from the files waiting to be sent again) and sends it to the daemon
// over a connection of its own.
#include <sstream>

#include "kavexdc/kavexd_connector.h"
#include "kavexdc/kavexd_log.h"
#include "kavexdc/kavexd_scanner.h"
#include "kavexdc/kavexd_scanner_parts.h"
#include "kavexdc/kavexd_scanner_watch.h"
#include "kavexdc/networkd_error.h"
#include "kavexdc/path_step.h"

using kavexd_scanner_parts::debug;
using kavexd_scanner_parts::now;

void kavexd_scanner_t::check_pause() {
    // Passed twice per file by every scanning thread: no lock unless paused.
    if (!paused_.load())
        return;
    boost::unique_lock<boost::mutex> lock(mutex_);
    while (paused_)
        resumed_.wait(lock);
}

// Takes the next file, waiting while the queue is empty and the walk goes on,
// and while the daemon is away. Returns false when there is nothing left to
// scan.
bool kavexd_scanner_t::take(queued_file_t& file, kavexd_scanner_stats_t& stats) {
    bool wake_walk = false;
    uint64_t give_up = 0;
    {
        boost::unique_lock<boost::mutex> lock(mutex_);
        for (;;) {
            boost::this_thread::interruption_point();
            if (abandoned_)
                return false;
            if (lost_) {
                if (now() >= lost_until_) {
                    give_up = live_generation_;
                    break;
                }
                files_.timed_wait(lock, lost_until_);
                continue;
            }
            if (!retry_.empty()) {
                file = std::move(retry_.front());
                retry_.pop_front();
                break;
            }
            if (!queue_.empty()) {
                file = std::move(queue_.front());
                queue_.pop_front();
                stats.inc_scanned();
                wake_walk = walk_waits_ && queue_.size() <= queue_bound_ / 2;
                break;
            }
            if (!running_)
                return false;
            ++idle_scanners_;
            try {
                files_.wait(lock);
            } catch (...) {
                --idle_scanners_;
                throw;
            }
            --idle_scanners_;
        }
    }
    if (give_up) {
        abandon(give_up);
        return false;
    }
    if (wake_walk)
        room_.notify_one();
    return true;
}

void kavexd_scanner_t::scanning_thread_ended(uint64_t generation) {
    {
        boost::lock_guard<boost::mutex> lock(mutex_);
        if (generation != live_generation_ || live_scanners_ == 0)
            return;
        --live_scanners_;
    }
    // The walk may wait for room that this thread would have made.
    room_.notify_all();
}

void kavexd_scanner_t::scanning_thread(kavexd_settings_t settings, uint64_t generation, stats_ptr stats,
                                       std::shared_ptr<watch_t> watch) {
    kavexd_connector_t connector(io_, socket_path_, settings);
    watch_t::registration_t watched(*watch, connector);
    try {
        for (queued_file_t file; take(file, *stats);) {
            check_pause();
            // A stop that came while this thread was between taking the file
            // and the pause check must not let the file through.
            boost::this_thread::interruption_point();
            daemon_result_t result;
            // A folder of the path that changed before the request went out
            // did not mislead the daemon, which read after.
            const struct timespec sent = path_step_t::clock_now();
            {
                kavexd_scanner_status_t::push_t busy(status_, file.path);
                watch_t::in_flight_t in_flight(watched.slot());
                try {
                    result = connector.scan_file(file.path);
                } catch (const boost::system::system_error& e) {
                    result = daemon_result_t(file.path, e.code());
                } catch (const std::exception& e) {
                    debug(std::string("kavexd_scanner: ") + e.what());
                    result = daemon_result_t(file.path, make_error_code(networkd_io_error));
                }
            }
            if (current_logger().verbosity() <= log_t::debug) {
                std::ostringstream text;
                text << result;
                debug(text.str());
            }
            if (result.error()) {
                // Without an answer the file was not scanned: it waits for the
                // daemon's return, or is said to be unscanned.
                unanswered(file, result.error(), connector.last_peer(), generation);
                continue;
            }
            check_pause();
            stats->inc_answered();
            stats->add_size(file.size);
            // The answer is about the file the walk looked at before its
            // path went to the daemon; whether the path still leads to that
            // file, unchanged, through the folders the walk went through, is
            // asked only of an answer that matters.
            if (!result.ok())
                emit_result(result.about_sent(file.walked.look().identity(), file.walked.changed_at(file.path, sent)),
                            generation);
        }
    } catch (const boost::thread_interrupted&) {
        debug("kavexd_scanner: scan thread interrupted");
    } catch (const std::exception& e) {
        debug(std::string("kavexd_scanner: ") + e.what());
    }
    scanning_thread_ended(generation);
}
