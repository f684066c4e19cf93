// The supervisor of a scan: starts its scanning threads, walks its paths,
// waits for the threads and announces the end.
#include <sys/stat.h>

#include <boost/asio/io_service.hpp>
#include <boost/asio/post.hpp>

#include "kavexdc/kavexd_scanner.h"
#include "kavexdc/kavexd_scanner_parts.h"
#include "kavexdc/kavexd_scanner_watch.h"
#include "kavexdc/networkd_error.h"

using kavexd_scanner_parts::debug;

namespace {

// True only when stat succeeds and names a directory; a missing or unreadable path counts as not a
// directory.
bool is_directory(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

} // namespace

void kavexd_scanner_t::supervisor_thread(std::vector<std::string> paths, kavexd_settings_t settings,
                                         uint64_t generation, std::shared_ptr<scan_threads_t> threads, stats_ptr stats,
                                         std::shared_ptr<watch_t> watch) {
    // A single path that is not a directory gets one scanning thread; anything else, an empty list
    // included, gets four.
    const int count = (paths.size() == 1 && !is_directory(paths[0])) ? 1 : 4;
    {
        // The scan's shared state is reset before any of its threads exists, so each of them
        // starts on this generation and an empty queue.
        boost::lock_guard<boost::mutex> lock(mutex_);
        running_ = true;
        // What an earlier, stopped scan left belongs to it, not to this one.
        queue_.clear();
        retry_.clear();
        unscanned_.clear();
        walk_waits_ = false;
        // process_file queues files only while live_scanners_ is above zero, so this is set before
        // the walk begins.
        live_scanners_ = static_cast<size_t>(count);
        live_generation_ = generation;
        lost_ = false;
        // Unscanned files are reported with lost_code_; it stays networkd_cannot_connect until a
        // lost request records its own error.
        lost_code_ = make_error_code(networkd_cannot_connect);
        abandoned_ = false;
    }
    // mine holds only the threads made here, for the join below.
    std::vector<std::shared_ptr<boost::thread>> mine;
    {
        boost::lock_guard<boost::mutex> lock(threads_mutex_);
        for (int i = 0; i < count; ++i) {
            threads->scanners.push_back(std::make_shared<boost::thread>(&kavexd_scanner_t::scanning_thread, this,
                                                                        settings, generation, stats, watch));
            mine.push_back(threads->scanners.back());
        }
    }

    // An interruption ends the walk early, but the supervisor still goes on to close the scan.
    try {
        for (const std::string& path : paths)
            process_path(path, settings, *stats);
    } catch (const boost::thread_interrupted&) {
        debug("kavexd_scanner: supervisor interrupted");
    }

    std::weak_ptr<lifetime_t> life = lifetime_;
    // The handler runs later on io_; it is skipped when lifetime_ is gone or no longer alive.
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
    // Wakes every thread waiting on files_ so that it sees running_ false.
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
        // Ends watch_thread's loop, which checks done under the same mutex.
        std::lock_guard<std::mutex> lock(watch->mutex);
        watch->done = true;
    }
    watch->done_cv.notify_all();
    // Returns without reporting anything when a newer scan already holds live_generation_.
    report_unscanned(generation);

    {
        boost::unique_lock<boost::shared_mutex> lock(results_mutex_);
        // completed_generation_ only moves forward: a supervisor of scan 3 that ends after the one
        // of scan 4 leaves it at 4.
        if (completed_generation_ < generation)
            completed_generation_ = generation;
    }
    post_if_alive(&kavexd_scanner_t::scanning_completed);
}
