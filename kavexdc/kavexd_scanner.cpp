#include "kavexdc/kavexd_scanner.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <sstream>

#include <boost/asio/io_service.hpp>
#include <boost/asio/post.hpp>
#include <boost/date_time/posix_time/posix_time_types.hpp>

#include "kavexdc/kavexd_connector.h"
#include "kavexdc/kavexd_log.h"
#include "kavexdc/kavexd_probe.h"
#include "kavexdc/networkd_error.h"

namespace {

void debug(const std::string& text) {
    log_t& log = current_logger();
    if (log.verbosity() <= log_t::debug)
        log.log(log_t::debug, text);
}

bool is_directory(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string append_path(const std::string& dir, const char* name) {
    try {
        if (!*name)
            return dir;
        std::string path;
        path.reserve(dir.size() + 1 + std::strlen(name));
        path = dir;
        if (path.empty() || path.back() != '/')
            path += '/';
        return path += name;
    } catch (const std::exception& e) {
        log_t& log = current_logger();
        if (log.verbosity() <= log_t::warning)
            log.log(log_t::warning, std::string("error while appending path: ") + e.what());
        return dir;
    }
}

bool left_out(const std::string& path, const kavexd_settings_t& settings) {
    return settings.is_excluded(path) || (settings.is_remote(path) && !settings.is_selected_remote(path));
}

const char* const permission_denied = " - scanning of this object is aborted (Permission denied)";

boost::posix_time::ptime now() { return boost::posix_time::microsec_clock::universal_time(); }

} // namespace

// Lets handlers posted to the caller's io_service find out, safely, whether
// the scanner still exists when they run.
struct kavexd_scanner_t::lifetime_t {
    std::mutex mutex;
    bool alive = true;
};

// The requests of one scan in flight, for its probe: when one has run long,
// the probe asks the daemon whether it still answers at all, and if not
// breaks them off so that their files wait for the daemon's return. Each
// scanning thread has a slot for the life of its connection; a request only
// stamps it, without a lock.
struct kavexd_scanner_t::watch_t {
    struct slot_t {
        explicit slot_t(kavexd_connector_t& c) : connector(&c), since_us(0) {}
        kavexd_connector_t* connector;
        // Steady-clock microseconds the request in flight began; 0: none.
        std::atomic<int64_t> since_us;
    };
    std::mutex mutex;
    std::list<slot_t*> slots;
    bool done = false;
    std::condition_variable done_cv;

    static int64_t now_us() {
        return std::chrono::duration_cast<std::chrono::microseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }

    // A scanning thread's slot, from its connection's opening to its end.
    class registration_t {
    public:
        registration_t(watch_t& w, kavexd_connector_t& c) : watch_(w), slot_(c) {
            std::lock_guard<std::mutex> lock(watch_.mutex);
            watch_.slots.push_back(&slot_);
        }
        ~registration_t() {
            std::lock_guard<std::mutex> lock(watch_.mutex);
            watch_.slots.remove(&slot_);
        }
        registration_t(const registration_t&) = delete;
        registration_t& operator=(const registration_t&) = delete;
        slot_t& slot() { return slot_; }

    private:
        watch_t& watch_;
        slot_t slot_;
    };

    // Stamps a request for the lifetime of the guard.
    class in_flight_t {
    public:
        explicit in_flight_t(slot_t& s) : slot_(s) { slot_.since_us.store(now_us(), std::memory_order_relaxed); }
        ~in_flight_t() { slot_.since_us.store(0, std::memory_order_relaxed); }
        in_flight_t(const in_flight_t&) = delete;
        in_flight_t& operator=(const in_flight_t&) = delete;

    private:
        slot_t& slot_;
    };
};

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
        lifetime_->alive = false;
    }
    stop();
    for (;;) {
        std::list<std::shared_ptr<scan_threads_t>> scans;
        {
            boost::lock_guard<boost::mutex> lock(threads_mutex_);
            scans.swap(scans_);
        }
        if (scans.empty())
            break;
        for (auto& scan : scans) {
            if (scan->supervisor) {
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
    boost::lock_guard<boost::mutex> lock(mutex_);
    queue_.clear();
    retry_.clear();
    lost_ = false;
}

void kavexd_scanner_t::daemon_answers(bool answers) {
    uint64_t generation = 0;
    {
        boost::lock_guard<boost::mutex> lock(mutex_);
        if (!lost_)
            return;
        if (answers) {
            lost_ = false;
        } else {
            generation = live_generation_;
        }
    }
    if (answers)
        files_.notify_all();
    else
        abandon(generation);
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

uint64_t kavexd_scanner_t::scanned() const { return current_stats()->scanned(); }
uint64_t kavexd_scanner_t::answered() const { return current_stats()->answered(); }
uint64_t kavexd_scanner_t::total_scan_size() const { return current_stats()->total_scan_size(); }
double kavexd_scanner_t::progress() const { return current_stats()->progress(); }
std::string kavexd_scanner_t::current_file() const { return status_.current(); }

uint32_t kavexd_scanner_t::get_virus_records_number() {
    kavexd_settings_t settings;
    kavexd_connector_t connector(io_, socket_path_, settings);
    return connector.get_virus_records_number();
}

void kavexd_scanner_t::check_pause() {
    // Passed twice per file by every scanning thread: no lock unless paused.
    if (!paused_.load())
        return;
    boost::unique_lock<boost::mutex> lock(mutex_);
    while (paused_)
        resumed_.wait(lock);
}

void kavexd_scanner_t::emit_result(const daemon_result_t& result, uint64_t generation) {
    boost::shared_lock<boost::shared_mutex> lock(results_mutex_);
    if (generation > completed_generation_)
        on_result(result);
}

bool kavexd_scanner_t::given_up() const { return abandoned_.load(); }

void kavexd_scanner_t::list_unscanned(const std::string& path) {
    boost::system::error_code code;
    uint64_t generation;
    {
        boost::lock_guard<boost::mutex> lock(mutex_);
        code = lost_code_;
        generation = live_generation_;
    }
    emit_result(daemon_result_t(path, code), generation);
}

// What was waiting is reported by the scan's supervisor before it announces
// the end: reported here, on whatever thread gave the daemon up, it could
// come after the end and be dropped.
void kavexd_scanner_t::abandon(uint64_t generation) {
    {
        boost::lock_guard<boost::mutex> lock(mutex_);
        if (generation != live_generation_ || abandoned_)
            return;
        abandoned_ = true;
        lost_ = false;
        for (queued_file_t& file : retry_)
            unscanned_.push_back(std::move(file.path));
        for (queued_file_t& file : queue_)
            unscanned_.push_back(std::move(file.path));
        retry_.clear();
        queue_.clear();
    }
    debug("kavexd_scanner: the daemon did not come back, what is left is not scanned");
    files_.notify_all();
    room_.notify_all();
}

void kavexd_scanner_t::report_unscanned(uint64_t generation) {
    std::deque<std::string> left;
    boost::system::error_code code;
    {
        boost::lock_guard<boost::mutex> lock(mutex_);
        if (generation != live_generation_)
            return;
        left.swap(unscanned_);
        code = lost_code_;
    }
    try {
        for (const std::string& path : left)
            emit_result(daemon_result_t(path, code), generation);
    } catch (const std::exception& e) {
        debug(std::string("kavexd_scanner: ") + e.what());
    }
}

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
            const bool answers = kavexd_version_within(socket_path_, static_cast<int>(bounds_.probe_deadline_ms)) != 0;
            lock.lock();
            answered_at = watch_t::now_us();
            // Still at work on something large: left to finish it.
            if (answers)
                continue;
            {
                log_t& log = current_logger();
                if (log.verbosity() <= log_t::warning)
                    log.log(log_t::warning, "kavexd does not answer, its requests are broken off");
            }
            for (auto* slot : watch->slots)
                if (slot->since_us.load(std::memory_order_relaxed) != 0)
                    slot->connector->abort();
        }
    } catch (const boost::thread_interrupted&) {
        debug("kavexd_scanner: probe interrupted");
    }
}

void kavexd_scanner_t::supervisor_thread(std::vector<std::string> paths, kavexd_settings_t settings,
                                         uint64_t generation, std::shared_ptr<scan_threads_t> threads, stats_ptr stats,
                                         std::shared_ptr<watch_t> watch) {
    const int count = (paths.size() == 1 && !is_directory(paths[0])) ? 1 : 4;
    {
        boost::lock_guard<boost::mutex> lock(mutex_);
        running_ = true;
        // What an earlier, stopped scan left belongs to it, not to this one.
        queue_.clear();
        retry_.clear();
        unscanned_.clear();
        walk_waits_ = false;
        live_scanners_ = static_cast<size_t>(count);
        live_generation_ = generation;
        lost_ = false;
        lost_code_ = make_error_code(networkd_cannot_connect);
        abandoned_ = false;
    }
    std::vector<std::shared_ptr<boost::thread>> mine;
    {
        boost::lock_guard<boost::mutex> lock(threads_mutex_);
        for (int i = 0; i < count; ++i) {
            threads->scanners.push_back(std::make_shared<boost::thread>(&kavexd_scanner_t::scanning_thread, this,
                                                                        settings, generation, stats, watch));
            mine.push_back(threads->scanners.back());
        }
    }

    try {
        for (const std::string& path : paths)
            process_path(path, settings, *stats);
    } catch (const boost::thread_interrupted&) {
        debug("kavexd_scanner: supervisor interrupted");
    }

    std::weak_ptr<lifetime_t> life = lifetime_;
    auto post_if_alive = [this, life](void (kavexd_scanner_t::*handler)()) {
        boost::asio::post(io_, [this, life, handler] {
            auto l = life.lock();
            if (!l)
                return;
            std::lock_guard<std::mutex> lock(l->mutex);
            if (l->alive)
                (this->*handler)();
        });
    };
    post_if_alive(&kavexd_scanner_t::path_producing_completed);

    {
        boost::lock_guard<boost::mutex> lock(mutex_);
        running_ = false;
    }
    files_.notify_all();

    try {
        // Only this scan's threads: the threads of an earlier, stopped scan
        // may still be finishing a request.
        for (auto& t : mine)
            t->join();
    } catch (const boost::thread_interrupted&) {
        debug("kavexd_scanner: supervisor interrupted while waiting");
    }
    {
        std::lock_guard<std::mutex> lock(watch->mutex);
        watch->done = true;
    }
    watch->done_cv.notify_all();
    report_unscanned(generation);

    {
        boost::unique_lock<boost::shared_mutex> lock(results_mutex_);
        if (completed_generation_ < generation)
            completed_generation_ = generation;
    }
    post_if_alive(&kavexd_scanner_t::scanning_completed);
}

void kavexd_scanner_t::process_path(const std::string& path, const kavexd_settings_t& settings,
                                    kavexd_scanner_stats_t& stats) {
    if (left_out(path, settings))
        return;
    struct stat st;
    const bool known = ::stat(path.c_str(), &st) == 0;
    if (!known || !S_ISDIR(st.st_mode)) {
        process_file(path, known ? static_cast<uint64_t>(st.st_size) : 0, settings, stats);
        return;
    }
    if (given_up()) {
        list_unscanned(path.empty() || path.back() != '/' ? path + "/" : path);
        return;
    }
    walk_directory(path, ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC), settings, stats);
}

// Walks a directory opened as fd (or whose opening failed, fd -1 and errno
// set): first every file of it, then its subdirectories, depth first.
void kavexd_scanner_t::walk_directory(const std::string& path, int fd, const kavexd_settings_t& settings,
                                      kavexd_scanner_stats_t& stats) {
    DIR* dir = fd < 0 ? nullptr : ::fdopendir(fd);
    if (!dir) {
        const int err = errno;
        if (fd >= 0)
            ::close(fd);
        if (err == EACCES) {
            const std::string shown = path + "/";
            on_permission_denied(daemon_result_t(shown, 1, std::vector<std::string>(1, shown + permission_denied),
                                                 std::vector<std::string>(), std::string()));
        }
        return;
    }
    // The directory stays open across interruption points and waits for
    // room in the queue; close it whatever happens.
    std::unique_ptr<DIR, int (*)(DIR*)> guard(dir, &::closedir);
    fd = ::dirfd(dir);

    // Entries are looked at relative to the open directory. The stat of a
    // file gives its type behind a link and its size, which the progress
    // figures need once it is scanned; directories are told by the entry type
    // where the file system gives one.
    while (dirent* e = ::readdir(dir)) {
        if (e->d_type != DT_REG && e->d_type != DT_LNK && e->d_type != DT_UNKNOWN)
            continue;
        struct stat st;
        const bool known = ::fstatat(fd, e->d_name, &st, 0) == 0;
        if (known ? !S_ISREG(st.st_mode) : e->d_type != DT_REG)
            continue;
        // A file that vanished since the directory was read is still queued,
        // with size 0; the daemon will say what became of it.
        process_file(append_path(path, e->d_name), known ? static_cast<uint64_t>(st.st_size) : 0, settings, stats);
    }
    ::rewinddir(dir);
    const int follow = settings.follow_links ? 0 : AT_SYMLINK_NOFOLLOW;
    while (dirent* e = ::readdir(dir)) {
        if (!std::strcmp(e->d_name, ".") || !std::strcmp(e->d_name, ".."))
            continue;
        if (e->d_type != DT_DIR && e->d_type != DT_UNKNOWN && !(e->d_type == DT_LNK && settings.follow_links))
            continue;
        struct stat st;
        if (::fstatat(fd, e->d_name, &st, follow) != 0 || !S_ISDIR(st.st_mode))
            continue;
        const std::string child = append_path(path, e->d_name);
        check_pause();
        if (left_out(child, settings))
            continue;
        // Once the daemon is given up, a folder not walked yet is listed as
        // such rather than walked file by file for nothing.
        if (given_up()) {
            list_unscanned(child + "/");
            continue;
        }
        // Without follow_links a link is never a directory, even one swapped
        // in since the test above.
        walk_directory(child, ::openat(fd, e->d_name, O_RDONLY | O_DIRECTORY | O_CLOEXEC | (follow ? O_NOFOLLOW : 0)),
                       settings, stats);
    }
}

void kavexd_scanner_t::process_file(std::string path, uint64_t size, const kavexd_settings_t& settings,
                                    kavexd_scanner_stats_t& stats) {
    if (settings.is_excluded(path))
        return;
    if (settings.max_file_size != 0 && size > settings.max_file_size)
        return;
    if (settings.is_remote(path) && !settings.is_selected_remote(path))
        return;
    boost::this_thread::interruption_point();
    bool wake = false;
    bool unscanned = false;
    {
        boost::unique_lock<boost::mutex> lock(mutex_);
        // A full queue holds the walk until the scanning threads have taken
        // half of it. The wait is an interruption point: a stop ends it.
        while (queue_.size() >= queue_bound_ && live_scanners_ > 0 && !abandoned_) {
            walk_waits_ = true;
            room_.wait(lock);
        }
        walk_waits_ = false;
        if (abandoned_) {
            unscanned = true;
        } else {
            stats.inc_total();
            // Without scanning threads, the scan is being stopped: the walk
            // ends at its next interruption point.
            if (live_scanners_ > 0)
                queue_.push_back(queued_file_t{std::move(path), size, false});
            wake = idle_scanners_ > 0;
        }
    }
    if (unscanned)
        list_unscanned(path);
    if (wake)
        files_.notify_one();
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

void kavexd_scanner_t::unanswered(queued_file_t& file, const boost::system::error_code& error, uint64_t generation) {
    bool report = file.retried || boost::this_thread::interruption_requested();
    bool news = false;
    {
        boost::lock_guard<boost::mutex> lock(mutex_);
        if (generation != live_generation_ || abandoned_)
            report = true;
        if (!report) {
            file.retried = true;
            retry_.push_back(std::move(file));
        }
        // The daemon went away (again): the others hold until it is back.
        if (generation == live_generation_ && !abandoned_ && !lost_ && !boost::this_thread::interruption_requested()) {
            lost_ = true;
            lost_code_ = error;
            lost_until_ = now() + boost::posix_time::milliseconds(bounds_.wait_ms);
            news = true;
        }
    }
    if (report)
        emit_result(daemon_result_t(file.path, error), generation);
    if (news) {
        debug("kavexd_scanner: the daemon is gone, the scan waits for it");
        on_daemon_lost();
    }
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
                unanswered(file, result.error(), generation);
                continue;
            }
            check_pause();
            stats->inc_answered();
            stats->add_size(file.size);
            if (!result.ok())
                emit_result(result, generation);
        }
    } catch (const boost::thread_interrupted&) {
        debug("kavexd_scanner: scan thread interrupted");
    } catch (const std::exception& e) {
        debug(std::string("kavexd_scanner: ") + e.what());
    }
    scanning_thread_ended(generation);
}

void kavexd_scanner_t::path_producing_completed() {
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
