/*
 * Runs scans of paths through the daemon and tears them down. Each scan() gets a fresh generation
 * number, a fresh counters object and its own watcher and supervisor threads, recorded in scans_
 * under threads_mutex_; the supervisor's scanning threads are added to that same record. Pause,
 * resume and stop work through mutex_ and the three condition variables that the walk and the
 * scanning threads wait on. The counter getters read whichever counters object the latest scan
 * installed, and emit_result drops results whose generation is not above completed_generation_.
 */
#include "kavexdc/kavexd_scanner.h"

#include <sstream>

#include <boost/asio/io_service.hpp>

#include "kavexdc/kavexd_connector.h"
#include "kavexdc/kavexd_log.h"
#include "kavexdc/kavexd_scanner_parts.h"
#include "kavexdc/kavexd_scanner_watch.h"

using kavexd_scanner_parts::debug;

kavexd_scanner_t::kavexd_scanner_t(boost::asio::io_service& io, const std::string& socket_path, size_t queue_bound,
                                   const bounds_t& bounds)
    : io_(io),
      socket_path_(socket_path),
      queue_bound_(queue_bound ? queue_bound : 1),
      running_(false),
      paused_(false),
      idle_scanners_(0),
      walk_waits_(false),
      live_scanners_(0),
      live_generation_(0),
      lost_(false),
      abandoned_(false),
      bounds_(bounds),
      stats_(std::make_shared<kavexd_scanner_stats_t>()),
      generation_(0),
      completed_generation_(0),
      lifetime_(std::make_shared<lifetime_t>()) {
    current_logger().verbosity(log_t::warning);
}

kavexd_scanner_t::~kavexd_scanner_t() {
    {
        std::lock_guard<std::mutex> lock(lifetime_->mutex);
        // Cleared before anything is joined, so handlers already posted to the caller's io_service
        // see that the scanner is gone when they run.
        lifetime_->alive = false;
    }
    stop();
    for (;;) {
        // The list is swapped out under the lock and its threads are joined outside it; the loop
        // ends only when a swap finds scans_ empty.
        std::list<std::shared_ptr<scan_threads_t>> scans;
        {
            boost::lock_guard<boost::mutex> lock(threads_mutex_);
            scans.swap(scans_);
        }
        if (scans.empty())
            break;
        for (auto& scan : scans) {
            if (scan->supervisor) {
                // The supervisor is joined first because it can still add scanning threads to its
                // scan's list while it runs.
                scan->supervisor->interrupt();
                scan->supervisor->join();
            }
            // The supervisor has ended, so its list of scanning threads is final.
            for (auto& t : scan->scanners) {
                t->interrupt();
                t->join();
            }
            if (scan->watcher) {
                scan->watcher->interrupt();
                scan->watcher->join();
            }
        }
    }
}

bool kavexd_scanner_t::scan(const std::vector<std::string>& paths, const kavexd_settings_t& settings) {
    reap_finished_threads();
    uint64_t generation;
    {
        boost::lock_guard<boost::mutex> lock(mutex_);
        // Taken under mutex_, so two scans started from different threads never share a number.
        generation = ++generation_;
    }
    // The counters belong to this scan from the moment it is accepted: a
    // caller polling them right after this call must not read the last
    // scan's figures for this one's.
    auto stats = std::make_shared<kavexd_scanner_stats_t>();
    {
        std::lock_guard<std::mutex> lock(stats_mutex_);
        stats_ = stats;
    }
    auto threads = std::make_shared<scan_threads_t>();
    auto watch = std::make_shared<watch_t>();
    // threads_mutex_ is held from before the threads start until the record is in scans_, so
    // stop() and the destructor, which take the same lock, cannot miss this scan.
    boost::lock_guard<boost::mutex> lock(threads_mutex_);
    threads->watcher = std::make_shared<boost::thread>(&kavexd_scanner_t::watch_thread, this, watch);
    threads->supervisor = std::make_shared<boost::thread>(&kavexd_scanner_t::supervisor_thread, this, paths, settings,
                                                          generation, threads, stats, watch);
    scans_.push_back(threads);
    return true;
}

bool kavexd_scanner_t::scan(const std::string& path, const kavexd_settings_t& settings) {
    return scan(std::vector<std::string>(1, path), settings);
}

void kavexd_scanner_t::reap_finished_threads() {
    boost::lock_guard<boost::mutex> lock(threads_mutex_);
    for (auto it = scans_.begin(); it != scans_.end();) {
        scan_threads_t& scan = **it;
        // A scan whose supervisor still runs is left alone. Once it has ended, each thread that
        // has ended is dropped, and the record goes when no scanning thread and no watcher is
        // left. For example, a scanning thread of a stopped scan still finishing its request keeps
        // the record.
        if (scan.supervisor && !scan.supervisor->timed_join(boost::posix_time::milliseconds(0))) {
            ++it;
            continue;
        }
        scan.supervisor.reset();
        if (scan.watcher && scan.watcher->timed_join(boost::posix_time::milliseconds(0)))
            scan.watcher.reset();
        auto& t = scan.scanners;
        for (auto s = t.begin(); s != t.end();)
            s = (*s)->timed_join(boost::posix_time::milliseconds(0)) ? t.erase(s) : s + 1;
        it = t.empty() && !scan.watcher ? scans_.erase(it) : std::next(it);
    }
}

void kavexd_scanner_t::pause() {
    boost::lock_guard<boost::mutex> lock(mutex_);
    paused_ = true;
}

void kavexd_scanner_t::cont() {
    {
        boost::lock_guard<boost::mutex> lock(mutex_);
        paused_ = false;
    }
    resumed_.notify_all();
}

void kavexd_scanner_t::stop() {
    // Interrupt before un-pausing: a paused thread holding a file must leave
    // with it, not see the pause lifted first and send it to the daemon.
    {
        boost::lock_guard<boost::mutex> lock(threads_mutex_);
        for (auto& scan : scans_) {
            if (scan->supervisor)
                scan->supervisor->interrupt();
            for (auto& t : scan->scanners)
                t->interrupt();
        }
    }
    {
        boost::lock_guard<boost::mutex> lock(mutex_);
        paused_ = false;
    }
    resumed_.notify_all();
    files_.notify_all();
    room_.notify_all();
    // The queue and the retry list are emptied after the wake-ups, and lost_ is cleared so that no
    // scanning thread keeps waiting for a daemon that is gone.
    boost::lock_guard<boost::mutex> lock(mutex_);
    queue_.clear();
    retry_.clear();
    lost_ = false;
}

bool kavexd_scanner_t::is_paused() const {
    boost::lock_guard<boost::mutex> lock(mutex_);
    return paused_;
}

bool kavexd_scanner_t::walk_waits_for_room() const {
    boost::lock_guard<boost::mutex> lock(mutex_);
    return walk_waits_;
}

kavexd_scanner_t::stats_ptr kavexd_scanner_t::current_stats() const {
    std::lock_guard<std::mutex> lock(stats_mutex_);
    return stats_;
}

// Each getter reads only the counters object of the latest scan, which scan() replaces before its
// threads start.
uint64_t kavexd_scanner_t::scanned() const { return current_stats()->scanned(); }
uint64_t kavexd_scanner_t::answered() const { return current_stats()->answered(); }
uint64_t kavexd_scanner_t::total_scan_size() const { return current_stats()->total_scan_size(); }
double kavexd_scanner_t::progress() const { return current_stats()->progress(); }
std::string kavexd_scanner_t::current_file() const { return status_.current(); }

uint32_t kavexd_scanner_t::get_virus_records_number() {
    // Uses a connector of its own with default settings, on the caller's thread, outside any scan.
    kavexd_settings_t settings;
    kavexd_connector_t connector(io_, socket_path_, settings);
    return connector.get_virus_records_number();
}

void kavexd_scanner_t::emit_result(const daemon_result_t& result, uint64_t generation) {
    // The lock is shared, so several scanning threads can emit at once. When completed_generation_
    // is 3, results of generation 3 are dropped and those of generation 4 are passed on.
    boost::shared_lock<boost::shared_mutex> lock(results_mutex_);
    if (generation > completed_generation_)
        on_result(result);
}

void kavexd_scanner_t::path_producing_completed() {
    // The thread id text is built only when debug output is on.
    if (current_logger().verbosity() <= log_t::debug) {
        std::ostringstream text;
        text << ">>>>>>>>>>> PRODUCED " << boost::this_thread::get_id();
        debug(text.str());
    }
    on_path_producing_completed();
}

void kavexd_scanner_t::scanning_completed() {
    if (current_logger().verbosity() <= log_t::debug) {
        std::ostringstream text;
        text << ">>>>>>>>>>> SCANNED " << boost::this_thread::get_id();
        debug(text.str());
    }
    on_scanning_completed();
}
