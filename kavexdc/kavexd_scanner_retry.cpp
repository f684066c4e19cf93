// Files the daemon gave no answer for: sent once more when it is back, or
// reported as not scanned when it does not come back.
#include "kavexdc/kavexd_scanner.h"
#include "kavexdc/kavexd_scanner_parts.h"
#include "kavexdc/kavexd_probe.h"

using kavexd_scanner_parts::debug;
using kavexd_scanner_parts::now;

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

bool kavexd_scanner_t::replaced(pid_t held_by) const {
    pid_t answering = 0;
    return held_by != 0 &&
           kavexd_version_within(socket_path_, static_cast<int>(bounds_.probe_deadline_ms), &answering) != 0 &&
           answering != 0 && answering != held_by;
}

void kavexd_scanner_t::unanswered(queued_file_t& file, const boost::system::error_code& error, pid_t held_by,
                                  uint64_t generation) {
    const bool interrupted = boost::this_thread::interruption_requested();
    bool waiting = false;
    {
        boost::lock_guard<boost::mutex> lock(mutex_);
        waiting = lost_ || abandoned_ || generation != live_generation_;
    }
    // Another daemon answers at the socket already: the one the request
    // reached was replaced (it ended with its socket taken, or is stopped
    // behind it), which says nothing of the daemon now there nor of the file.
    // The file goes to the new daemon, once more even when it was sent
    // again already, and nobody needs to check on the daemon. Asked only
    // when it decides something: a scan that waits for a check sends the
    // file again after it anyway.
    const bool new_daemon = !interrupted && (!waiting || file.retried) && replaced(held_by);
    // Sent again and lost again: reported, so that a file that ends every
    // daemon it reaches does not end them for ever.
    bool report = (file.retried && !new_daemon) || interrupted;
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
        if (!new_daemon && generation == live_generation_ && !abandoned_ && !lost_ && !interrupted) {
            lost_ = true;
            lost_code_ = error;
            lost_until_ = now() + boost::posix_time::milliseconds(bounds_.wait_ms);
            news = true;
        }
    }
    if (report)
        emit_result(daemon_result_t(file.path, error), generation);
    else if (!news)
        files_.notify_one();
    if (news) {
        debug("kavexd_scanner: the daemon is gone, the scan waits for it");
        on_daemon_lost();
    }
}
