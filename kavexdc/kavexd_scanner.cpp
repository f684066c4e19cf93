#include "kavexdc/kavexd_scanner.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <sstream>

#include <boost/asio/io_service.hpp>
#include <boost/asio/post.hpp>
#include <boost/date_time/posix_time/posix_time_types.hpp>

#include "kavexdc/kavexd_connector.h"
#include "kavexdc/kavexd_log.h"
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

// Thrown on the walk when nobody is left to scan what it finds.
struct walk_abandoned_t {};

} // namespace

// Lets handlers posted to the caller's io_service find out, safely, whether
// the scanner still exists when they run.
struct kavexd_scanner_t::lifetime_t {
    std::mutex mutex;
    bool alive = true;
};

kavexd_scanner_t::kavexd_scanner_t(boost::asio::io_service& io, const std::string& socket_path, size_t queue_bound)
    : io_(io),
      socket_path_(socket_path),
      queue_bound_(queue_bound ? queue_bound : 1),
      running_(false),
      paused_(false),
      idle_scanners_(0),
      walk_waits_(false),
      live_scanners_(0),
      live_generation_(0),
      abandoned_(false),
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
    // The counters belong to this scan from the moment it is accepted: reset
    // by the supervisor, a caller polling them right after this call would
    // take the last scan's figures for this one's and count them twice.
    stats_.reset();
    auto threads = std::make_shared<scan_threads_t>();
    boost::lock_guard<boost::mutex> lock(threads_mutex_);
    threads->supervisor = std::make_shared<boost::thread>(&kavexd_scanner_t::supervisor_thread, this, paths, settings,
                                                          generation, threads);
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
        auto& t = scan.scanners;
        for (auto s = t.begin(); s != t.end();)
            s = (*s)->timed_join(boost::posix_time::milliseconds(0)) ? t.erase(s) : s + 1;
        it = t.empty() ? scans_.erase(it) : std::next(it);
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
}

bool kavexd_scanner_t::is_paused() const {
    boost::lock_guard<boost::mutex> lock(mutex_);
    return paused_;
}

bool kavexd_scanner_t::walk_waits_for_room() const {
    boost::lock_guard<boost::mutex> lock(mutex_);
    return walk_waits_;
}

uint64_t kavexd_scanner_t::scanned() const { return stats_.scanned(); }
uint64_t kavexd_scanner_t::answered() const { return stats_.answered(); }
uint64_t kavexd_scanner_t::total_scan_size() const { return stats_.total_scan_size(); }
double kavexd_scanner_t::progress() const { return stats_.progress(); }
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

void kavexd_scanner_t::supervisor_thread(std::vector<std::string> paths, kavexd_settings_t settings,
                                         uint64_t generation, std::shared_ptr<scan_threads_t> threads) {
    const int count = (paths.size() == 1 && !is_directory(paths[0])) ? 1 : 4;
    {
        boost::lock_guard<boost::mutex> lock(mutex_);
        running_ = true;
        // Files an earlier scan left unscanned (its threads could not reach
        // the daemon) belong to that scan, not to this one.
        queue_.clear();
        walk_waits_ = false;
        live_scanners_ = static_cast<size_t>(count);
        live_generation_ = generation;
        abandoned_ = false;
        abandon_code_ = boost::system::error_code();
    }
    std::vector<std::shared_ptr<boost::thread>> mine;
    {
        boost::lock_guard<boost::mutex> lock(threads_mutex_);
        for (int i = 0; i < count; ++i) {
            threads->scanners.push_back(
                std::make_shared<boost::thread>(&kavexd_scanner_t::scanning_thread, this, settings, generation));
            mine.push_back(threads->scanners.back());
        }
    }

    try {
        for (const std::string& path : paths)
            process_path(path, settings);
    } catch (const boost::thread_interrupted&) {
        debug("kavexd_scanner: supervisor interrupted");
    } catch (const walk_abandoned_t&) {
        debug("kavexd_scanner: every scanning thread gave up, the walk stops");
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
        boost::unique_lock<boost::shared_mutex> lock(results_mutex_);
        if (completed_generation_ < generation)
            completed_generation_ = generation;
    }
    post_if_alive(&kavexd_scanner_t::scanning_completed);
}

void kavexd_scanner_t::process_path(const std::string& path, const kavexd_settings_t& settings) {
    if (left_out(path, settings))
        return;
    struct stat st;
    const bool known = ::stat(path.c_str(), &st) == 0;
    if (!known || !S_ISDIR(st.st_mode)) {
        process_file(path, known ? static_cast<uint64_t>(st.st_size) : 0, settings);
        return;
    }
    walk_directory(path, ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC), settings);
}

// Walks a directory opened as fd (or whose opening failed, fd -1 and errno
// set): first every file of it, then its subdirectories, depth first.
void kavexd_scanner_t::walk_directory(const std::string& path, int fd, const kavexd_settings_t& settings) {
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
        process_file(append_path(path, e->d_name), known ? static_cast<uint64_t>(st.st_size) : 0, settings);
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
        // Without follow_links a link is never a directory, even one swapped
        // in since the test above.
        walk_directory(child, ::openat(fd, e->d_name, O_RDONLY | O_DIRECTORY | O_CLOEXEC | (follow ? O_NOFOLLOW : 0)),
                       settings);
    }
}

void kavexd_scanner_t::process_file(std::string path, uint64_t size, const kavexd_settings_t& settings) {
    if (settings.is_excluded(path))
        return;
    if (settings.max_file_size != 0 && size > settings.max_file_size)
        return;
    if (settings.is_remote(path) && !settings.is_selected_remote(path))
        return;
    boost::this_thread::interruption_point();
    bool wake = false;
    boost::system::error_code abandoned;
    uint64_t generation = 0;
    {
        boost::unique_lock<boost::mutex> lock(mutex_);
        // A full queue holds the walk until the scanning threads have taken
        // half of it. The wait is an interruption point: a stop ends it.
        while (queue_.size() >= queue_bound_ && live_scanners_ > 0) {
            walk_waits_ = true;
            room_.wait(lock);
        }
        walk_waits_ = false;
        if (abandoned_) {
            abandoned = abandon_code_;
            generation = live_generation_;
        } else {
            stats_.inc_total();
            // Without scanning threads and not abandoned, the scan is being
            // stopped: the walk ends at its next interruption point.
            if (live_scanners_ > 0)
                queue_.push_back(queued_file_t{std::move(path), size});
            wake = idle_scanners_ > 0;
        }
    }
    if (abandoned) {
        emit_result(daemon_result_t(path, abandoned), generation);
        throw walk_abandoned_t();
    }
    if (wake)
        files_.notify_one();
}

// Takes the next file, waiting while the queue is empty and the walk goes on.
// Returns false when there is nothing left to scan.
bool kavexd_scanner_t::take(queued_file_t& file) {
    bool wake_walk = false;
    {
        boost::unique_lock<boost::mutex> lock(mutex_);
        for (;;) {
            if (!queue_.empty()) {
                boost::this_thread::interruption_point();
                file = std::move(queue_.front());
                queue_.pop_front();
                stats_.inc_scanned();
                wake_walk = walk_waits_ && queue_.size() <= queue_bound_ / 2;
                break;
            }
            boost::this_thread::interruption_point();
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
    if (wake_walk)
        room_.notify_one();
    return true;
}

// `gave_up`: the error that ended the thread before the scan's end; empty
// when it ended with the scan or was stopped.
void kavexd_scanner_t::scanning_thread_ended(uint64_t generation, const boost::system::error_code& gave_up) {
    std::deque<queued_file_t> left;
    {
        boost::lock_guard<boost::mutex> lock(mutex_);
        if (generation != live_generation_ || live_scanners_ == 0)
            return;
        --live_scanners_;
        if (gave_up && live_scanners_ == 0) {
            // Nobody is left to take what waits: it is reported, not dropped.
            abandoned_ = true;
            abandon_code_ = gave_up;
            left.swap(queue_);
        }
    }
    // The walk may wait for room that this thread would have made.
    room_.notify_all();
    try {
        for (const queued_file_t& file : left)
            emit_result(daemon_result_t(file.path, gave_up), generation);
    } catch (const std::exception& e) {
        debug(std::string("kavexd_scanner: ") + e.what());
    }
}

void kavexd_scanner_t::scanning_thread(kavexd_settings_t settings, uint64_t generation) {
    kavexd_connector_t connector(io_, socket_path_, settings);
    boost::system::error_code gave_up;
    try {
        for (queued_file_t file; take(file);) {
            check_pause();
            // A stop that came while this thread was between taking the file
            // and the pause check must not let the file through.
            boost::this_thread::interruption_point();
            daemon_result_t result;
            {
                kavexd_scanner_status_t::push_t busy(status_, file.path);
                try {
                    result = connector.scan_file(file.path);
                } catch (const std::exception& e) {
                    // Without a daemon the file was not scanned: say so rather
                    // than let the scan end as if everything were clean.
                    const auto* system = dynamic_cast<const boost::system::system_error*>(&e);
                    stats_.inc_unanswered();
                    emit_result(
                        daemon_result_t(file.path, system ? system->code() : make_error_code(networkd_io_error)),
                        generation);
                    throw;
                }
            }
            if (current_logger().verbosity() <= log_t::debug) {
                std::ostringstream text;
                text << result;
                debug(text.str());
            }
            check_pause();
            if (!result.error())
                stats_.add_size(file.size);
            else
                stats_.inc_unanswered();
            if (!result.ok())
                emit_result(result, generation);
        }
    } catch (const boost::thread_interrupted&) {
        debug("kavexd_scanner: scan thread interrupted");
    } catch (const boost::system::system_error& e) {
        debug(std::string("kavexd_scanner: ") + e.what());
        gave_up = e.code();
    } catch (const std::exception& e) {
        debug(std::string("kavexd_scanner: ") + e.what());
        gave_up = make_error_code(networkd_io_error);
    }
    scanning_thread_ended(generation, gave_up);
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
