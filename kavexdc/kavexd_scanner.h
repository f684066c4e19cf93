#pragma once
// Scans a list of paths through the daemon: a supervisor thread walks the file
// system and queues files; one or four scanning threads send them to the
// daemon over connections of their own. Only results that are not clean leave
// the scanner, through on_result on a scanning thread; the end of the walk and
// of the scan are posted to the caller's io_service. Each carries the file
// it is about as the walk found it, before its path went to the daemon, and
// whether that file had changed, or left its path, or a folder of its path
// was renamed or exchanged, by the time the daemon answered
// (daemon_result_t::sent; see walked_file.h).
//
// The queue is bounded: the walk waits while it holds queue_bound paths, so a
// scan's memory does not grow with the size of the tree.
//
// A file the daemon gave no answer for is never passed over in silence. A
// scan that finds the daemon gone (a request cannot reach it, or breaks off)
// says so through on_daemon_lost and holds its scanning threads until
// daemon_answers(): then the files without an
// answer are sent once more, and a file that gets none the second time is
// reported with the transport error. When the daemon does not come back
// (daemon_answers(false), or the wait's bound passes), every file still
// waiting is reported so, the walk lists each file it still comes to in the
// directory it is in and each folder it did not walk, and the scan ends.
//
// A daemon replaced by another one at the socket (started beside it, and it
// ended or is stopped behind the new one) is no loss to wait for: the files
// it did not answer go to the daemon that answers now, without a check, and
// count for nothing against the file.
//
// A daemon that stopped answering does not break anything off by itself: a
// probe of the scan's own asks it for its version once a request has run
// long, and when that goes unanswered too, breaks off the requests in
// flight, whose scanning threads then find it gone; when another daemon
// answers instead, it breaks off the requests the replaced one holds. A file
// the daemon is still working on while it answers is not cut short.
#include <sys/types.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <list>
#include <mutex>
#include <memory>
#include <string>
#include <vector>

#include <boost/date_time/posix_time/ptime.hpp>
#include <boost/signals2/signal.hpp>
#include <boost/system/error_code.hpp>
#include <boost/thread/condition_variable.hpp>
#include <boost/thread/mutex.hpp>
#include <boost/thread/shared_mutex.hpp>
#include <boost/thread/thread.hpp>

#include "kavexdc/daemon_result.h"
#include "kavexdc/kavexd_probe.h"
#include "kavexdc/kavexd_scanner_stats.h"
#include "kavexdc/kavexd_scanner_status.h"
#include "kavexdc/kavexd_settings.h"
#include "kavexdc/walked_file.h"

namespace boost {
namespace asio {
class io_context;
typedef io_context io_service;
} // namespace asio
} // namespace boost

class kavexd_scanner_t {
public:
    boost::signals2::signal<void()> on_path_producing_completed;
    boost::signals2::signal<void()> on_scanning_completed;
    boost::signals2::signal<void(const daemon_result_t&)> on_result;
    boost::signals2::signal<void(const daemon_result_t&)> on_permission_denied;
    // A request found the daemon gone, or broke off (the probe's doing, when
    // the daemon fell silent); on that request's scanning thread. Once per
    // loss: again only after daemon_answers(true).
    boost::signals2::signal<void()> on_daemon_lost;

    // How long a scan waits for daemon_answers() after a loss, how long a
    // request may run before the daemon is probed, and how long the probe
    // may take to answer.
    struct bounds_t {
        bounds_t() : wait_ms(30000), probe_after_ms(2000), probe_deadline_ms(kavexd_answer_deadline_ms) {}
        unsigned wait_ms;
        unsigned probe_after_ms;
        unsigned probe_deadline_ms;
    };

    // A few thousand paths keep four scanning threads fed whatever the walk
    // meets, for a few hundred kilobytes.
    static const size_t default_queue_bound = 4096;

    kavexd_scanner_t(boost::asio::io_service& io, const std::string& socket_path,
                     size_t queue_bound = default_queue_bound, const bounds_t& bounds = bounds_t());
    // Stops the running scan and waits for its threads, so that none of them
    // outlives the object it works on.
    ~kavexd_scanner_t();
    kavexd_scanner_t(const kavexd_scanner_t&) = delete;
    kavexd_scanner_t& operator=(const kavexd_scanner_t&) = delete;

    bool scan(const std::vector<std::string>& paths, const kavexd_settings_t& settings);
    bool scan(const std::string& path, const kavexd_settings_t& settings);

    void pause();
    void cont();
    void stop();
    // Whoever looks after the daemon reports on it after a loss: it answers
    // (again), or it could not be started. Any thread.
    void daemon_answers(bool answers);

    bool is_paused() const;
    // The walk holds its next file until the scanning threads make room in a
    // full queue.
    bool walk_waits_for_room() const;
    // Files of the current (or last) scan taken from the queue, answered or
    // not; each counted once, however often it was sent.
    uint64_t scanned() const;
    // Files of the current (or last) scan whose request the daemon answered.
    uint64_t answered() const;
    uint64_t total_scan_size() const;
    double progress() const;
    std::string current_file() const;

    uint32_t get_virus_records_number();

private:
    struct lifetime_t;
    struct scan_threads_t;
    // A file waiting to be scanned, with the size the walk found for it and
    // the walk's look at it and its folders, which its answer is about.
    struct queued_file_t {
        std::string path;
        uint64_t size;
        walked_file_t walked;
        // Sent before without an answer.
        bool retried;
    };
    typedef std::shared_ptr<kavexd_scanner_stats_t> stats_ptr;
    struct watch_t;

    // The supervisor of a scan (kavexd_scanner_supervisor.cpp).
    void supervisor_thread(std::vector<std::string> paths, kavexd_settings_t settings, uint64_t generation,
                           std::shared_ptr<scan_threads_t> threads, stats_ptr stats, std::shared_ptr<watch_t> watch);
    // The walk (kavexd_scanner_walk.cpp).
    void process_path(const std::string& path, const kavexd_settings_t& settings, kavexd_scanner_stats_t& stats);
    // `folders`: those of `path`, the folder open as `fd` the last of them.
    void walk_directory(const std::string& path, int fd, const folder_chain_t& folders,
                        const kavexd_settings_t& settings, kavexd_scanner_stats_t& stats);
    void process_file(std::string path, uint64_t size, const walked_file_t& walked, const kavexd_settings_t& settings,
                      kavexd_scanner_stats_t& stats);
    // The queue and the scanning threads that take from it
    // (kavexd_scanner_queue.cpp).
    void scanning_thread(kavexd_settings_t settings, uint64_t generation, stats_ptr stats,
                         std::shared_ptr<watch_t> watch);
    bool take(queued_file_t& file, kavexd_scanner_stats_t& stats);
    void scanning_thread_ended(uint64_t generation);
    void check_pause();
    // The retry of unanswered files (kavexd_scanner_retry.cpp).
    // A request got no answer: sent once more after the daemon is back, or
    // reported. Raises on_daemon_lost when this is news. `held_by`: the
    // daemon process the request reached, 0 when none was reached.
    void unanswered(queued_file_t& file, const boost::system::error_code& error, pid_t held_by, uint64_t generation);
    // Whether a daemon other than `held_by` answers at the socket now.
    bool replaced(pid_t held_by) const;
    // The daemon does not come back: everything still waiting is to be
    // reported, by report_unscanned() once the scanning threads have ended.
    void abandon(uint64_t generation);
    void report_unscanned(uint64_t generation);
    // Reported without being sent, the walk having come to it after the
    // daemon was given up.
    void list_unscanned(const std::string& path);
    bool given_up() const;
    // The watch of a silent daemon (kavexd_scanner_watch.cpp).
    void watch_thread(std::shared_ptr<watch_t> watch);
    // The rest (kavexd_scanner.cpp).
    void path_producing_completed();
    void scanning_completed();
    void emit_result(const daemon_result_t& result, uint64_t generation);
    void reap_finished_threads();

    boost::asio::io_service& io_;
    std::string socket_path_;
    const size_t queue_bound_;
    std::deque<queued_file_t> queue_;
    bool running_;
    // Written under the mutex; read without it where a thread only passes by.
    std::atomic<bool> paused_;
    mutable boost::mutex mutex_;
    // Each kind of waiter has its condition, so that a notice wakes only
    // threads that can go on: scanning threads wait for files, the walk for
    // room in the queue, and both for the end of a pause.
    boost::condition_variable files_;
    boost::condition_variable room_;
    boost::condition_variable resumed_;
    // Guarded by the mutex. Notices are sent only to threads that wait.
    size_t idle_scanners_;
    bool walk_waits_;
    // Scanning threads of the current scan still running; when none is left,
    // the walk counts files without queueing them, as nobody would take them.
    size_t live_scanners_;
    uint64_t live_generation_;
    // Files sent once without an answer, sent again first once the daemon
    // is back.
    std::deque<queued_file_t> retry_;
    // The daemon was found gone: scanning threads hold until lost_until_ or
    // daemon_answers().
    bool lost_;
    boost::system::error_code lost_code_;
    boost::posix_time::ptime lost_until_;
    // The daemon did not come back: nothing more is sent in this scan; the
    // walk reports what it comes to. Read by the walk without the mutex.
    std::atomic<bool> abandoned_;
    std::deque<std::string> unscanned_;
    const bounds_t bounds_;

    // The threads of one scan. Its scanning threads are joined by its
    // supervisor while that runs, and only afterwards by anybody else.
    struct scan_threads_t {
        std::shared_ptr<boost::thread> supervisor;
        std::shared_ptr<boost::thread> watcher;
        std::vector<std::shared_ptr<boost::thread>> scanners;
    };
    // Threads of every scan not yet reaped; guarded by threads_mutex_.
    boost::mutex threads_mutex_;
    std::list<std::shared_ptr<scan_threads_t>> scans_;

    kavexd_scanner_status_t status_;
    // Each scan counts in an object of its own: a thread of a stopped scan
    // still finishing its request cannot count into the next one.
    stats_ptr current_stats() const;
    mutable std::mutex stats_mutex_;
    stats_ptr stats_;

    // Each scan has a generation number; results of a scan whose completion
    // was already announced are dropped, so they cannot land in the next one.
    uint64_t generation_;
    boost::shared_mutex results_mutex_;
    uint64_t completed_generation_;

    std::shared_ptr<lifetime_t> lifetime_;
};
