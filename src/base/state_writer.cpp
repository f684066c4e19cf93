#include "base/state_writer.h"

#include <syslog.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <exception>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include <boost/system/system_error.hpp>

#include "base/file_aside.h"
#include "log/log_utils.h"
#include "log/pel_log.h"

namespace pel {

constexpr std::chrono::milliseconds state_writer_t::wait_bound;
constexpr std::chrono::milliseconds state_writer_t::retry_first;
constexpr std::chrono::milliseconds state_writer_t::retry_longest;

namespace {

typedef std::chrono::steady_clock steady_t;

} // namespace

struct state_writer_t::impl {
    struct job_t {
        ticket_t ticket = 0;
        render_t render;
    };

    struct file_t {
        // The latest hand-over not taken up yet, or the one whose write
        // failed, kept for the next try; ticket 0: none.
        job_t waiting;
        // The ticket being written; 0: none.
        ticket_t writing = 0;
        // Every hand-over up to this one was tried: it is in the file, or
        // was replaced by a later one that was tried, or its write failed.
        ticket_t tried = 0;
        // The last hand-over, and the last one that is in the file.
        ticket_t handed = 0;
        ticket_t in_file = 0;
        // The last write failed.
        bool failing = false;
        // Writes ended, for a wait that has each file tried once more.
        unsigned long attempts = 0;
        // Writes failed in a row, for the time to the next try.
        unsigned failures = 0;
        // The waiting hand-over is not written before this.
        steady_t::time_point due;
    };

    impl(std::chrono::milliseconds bound, retry_t r) : end_bound(bound), retry(r) {}

    void run();
    // The reason, in the system's words, when the file was not written; ""
    // when it was.
    std::string write(const std::string& path, const render_t& render,
                      const boost::function<void(const std::string&)>& hook) const;
    void tell(const teller_t& teller, const std::string& path, bool failing, const std::string& reason) const;
    // Ends one write: the file's next try, what waiters are told.
    void written(const std::string& path, file_t& file, job_t& job, const std::string& reason);
    // The calls of all_written that wait no more now that `file` holds what
    // it holds; taken out of the list.
    std::vector<boost::function<void()>> written_all(const std::string& path, const file_t& file) {
        std::vector<boost::function<void()>> ready;
        for (auto it = all_written.begin(); it != all_written.end();) {
            const auto left = it->left.find(path);
            if (left != it->left.end() && file.in_file >= left->second)
                it->left.erase(left);
            if (it->left.empty()) {
                ready.push_back(it->then);
                it = all_written.erase(it);
            } else {
                ++it;
            }
        }
        return ready;
    }
    static void call(const boost::function<void()>& then) {
        try {
            then();
        } catch (const std::exception& e) {
            PEL_LOG(LOG_WARNING, "after the state files were written: " << e.what());
        }
    }

    bool done(const std::string& path, ticket_t ticket) const {
        const auto found = files.find(path);
        return found == files.end() || found->second.tried >= ticket;
    }

    // The time between the failed write and the next try.
    steady_t::duration pause_after(unsigned failures) const {
        steady_t::duration pause = retry.first;
        for (unsigned i = 1; i < failures && pause < retry.longest; ++i)
            pause *= 2;
        return std::min<steady_t::duration>(pause, retry.longest);
    }

    // The first file of the queue whose hand-over is due: every one while
    // the writer ends. queue.end() when none is; `next` is then when the
    // first one will be.
    std::deque<std::string>::iterator next_due(steady_t::time_point& next) {
        const steady_t::time_point now = steady_t::now();
        next = steady_t::time_point::max();
        for (auto it = queue.begin(); it != queue.end(); ++it) {
            const steady_t::time_point due = files[*it].due;
            if (stopping || due <= now)
                return it;
            next = std::min(next, due);
        }
        return queue.end();
    }

    // Who waits for files to hold what was handed over for them: the
    // hand-over each still waits for, by file.
    struct all_written_t {
        std::map<std::string, ticket_t> left;
        boost::function<void()> then;
    };
    std::vector<all_written_t> all_written;

    mutable std::mutex mutex;
    // The writer waits for work, the waiters for a write's end.
    std::condition_variable work;
    std::condition_variable finished_one;
    // Files are never taken out: the program has a handful.
    std::map<std::string, file_t> files;
    // The files with a hand-over waiting, in the order their waiting ones
    // came; a file waiting for its next try keeps its place.
    std::deque<std::string> queue;
    ticket_t last_ticket = 0;
    unsigned long under_way = 0;
    // Writes ended, for the waits that gave up.
    unsigned long finished = 0;
    bool gave_up = false;
    unsigned long finished_when_given_up = 0;
    bool stopping = false;
    boost::function<void(const std::string&)> before_rename;
    teller_t teller;
    const std::chrono::milliseconds end_bound;
    const retry_t retry;
    // Its function holds this object: a thread left to a write that hangs
    // at the writer's end keeps what it works on.
    std::thread thread;
};

void state_writer_t::impl::run() {
    kavex::log::set_pthread_id_name("state writer");
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
        steady_t::time_point next;
        const auto due = next_due(next);
        if (due == queue.end()) {
            if (stopping)
                return;
            if (queue.empty())
                work.wait(lock);
            else
                work.wait_until(lock, next);
            continue;
        }
        const std::string path = *due;
        queue.erase(due);
        file_t& file = files[path];
        job_t job;
        std::swap(job, file.waiting);
        file.writing = job.ticket;
        const bool was_failing = file.failing;
        const boost::function<void(const std::string&)> hook = before_rename;
        const teller_t told = teller;
        lock.unlock();
        const std::string reason = write(path, job.render, hook);
        // Before waiters hear that the write ended: a store the program's end
        // waits for has its failure told before the journal is kept.
        if (reason.empty() == was_failing)
            tell(told, path, !reason.empty(), reason);
        lock.lock();
        written(path, file, job, reason);
        const std::vector<boost::function<void()>> ready = written_all(path, file);
        lock.unlock();
        for (const boost::function<void()>& then : ready)
            call(then);
        // The snapshot goes here, off the lock, with what it alone held.
        job = job_t();
        lock.lock();
    }
}

void state_writer_t::impl::written(const std::string& path, file_t& file, job_t& job, const std::string& reason) {
    const ticket_t ticket = job.ticket;
    file.writing = 0;
    ++file.attempts;
    file.tried = std::max(file.tried, ticket);
    file.failing = !reason.empty();
    ++finished;
    if (!file.failing) {
        file.in_file = std::max(file.in_file, ticket);
        file.failures = 0;
        file.due = steady_t::time_point();
        --under_way;
    } else {
        ++file.failures;
        file.due = steady_t::now() + pause_after(file.failures);
        if (file.waiting.ticket != 0) {
            // A later hand-over came meanwhile: it is what the next try
            // writes.
            --under_way;
        } else if (!stopping) {
            std::swap(file.waiting, job);
            queue.push_back(path);
        } else {
            --under_way;
            PEL_LOG(LOG_WARNING, "the writer of state files ends, " << path << " not written");
        }
    }
    finished_one.notify_all();
}

std::string state_writer_t::impl::write(const std::string& path, const render_t& render,
                                        const boost::function<void(const std::string&)>& hook) const {
    try {
        pel_utils::file_aside_t aside(path, render(), 0600);
        if (hook)
            hook(path);
        aside.put_in_place();
        return std::string();
    } catch (const boost::system::system_error& e) {
        PEL_LOG(LOG_WARNING, "cannot store " << path << " - " << e.what());
        return e.code().message();
    } catch (const std::exception& e) {
        PEL_LOG(LOG_WARNING, "cannot store " << path << " - " << e.what());
        // Never "": that would be a write that succeeded.
        return *e.what() ? e.what() : "unknown error";
    } catch (...) {
        PEL_LOG(LOG_WARNING, "cannot store " << path);
        return "unknown error";
    }
}

void state_writer_t::impl::tell(const teller_t& teller, const std::string& path, bool failing,
                                const std::string& reason) const {
    if (!teller)
        return;
    try {
        teller(path, failing, reason);
    } catch (const std::exception& e) {
        PEL_LOG(LOG_WARNING, "cannot tell of the store of " << path << " - " << e.what());
    }
}

state_writer_t::state_writer_t(std::chrono::milliseconds end_bound, retry_t retry) : impl_(new impl(end_bound, retry)) {
    const boost::shared_ptr<impl> self = impl_;
    impl_->thread = std::thread([self] { self->run(); });
}

state_writer_t::~state_writer_t() {
    std::unique_lock<std::mutex> lock(impl_->mutex);
    impl_->stopping = true;
    impl_->work.notify_one();
    if (impl_->finished_one.wait_for(lock, impl_->end_bound, [this] { return impl_->under_way == 0; })) {
        lock.unlock();
        impl_->thread.join();
        return;
    }
    // A disk that hangs must not keep the process from ending: the thread is
    // left to its write, which a kill or the process's end cuts short as
    // any other, leaving the file as it was.
    const unsigned long left = impl_->under_way;
    lock.unlock();
    PEL_LOG(LOG_WARNING, "the writer of state files ends with " << left << " still being written");
    impl_->thread.detach();
}

state_writer_t::ticket_t state_writer_t::hand_over(const std::string& path, const render_t& render) {
    ticket_t ticket;
    {
        std::lock_guard<std::mutex> lock(impl_->mutex);
        ticket = ++impl_->last_ticket;
        impl::file_t& file = impl_->files[path];
        file.handed = ticket;
        if (file.waiting.ticket == 0) {
            impl_->queue.push_back(path);
            ++impl_->under_way;
        }
        // What was waiting is all in this one: it goes without being
        // written. A file that cannot be written keeps its time of the next
        // try.
        file.waiting.ticket = ticket;
        file.waiting.render = render;
    }
    impl_->work.notify_one();
    return ticket;
}

bool state_writer_t::wait(const std::string& path, ticket_t ticket, std::chrono::milliseconds bound) {
    std::unique_lock<std::mutex> lock(impl_->mutex);
    if (impl_->done(path, ticket))
        return true;
    if (impl_->gave_up && impl_->finished == impl_->finished_when_given_up)
        return false;
    // Whoever waits wants the file now, not at its next try.
    impl::file_t& file = impl_->files[path];
    if (file.waiting.ticket >= ticket && file.due != steady_t::time_point()) {
        file.due = steady_t::time_point();
        impl_->work.notify_one();
    }
    if (impl_->finished_one.wait_for(lock, bound, [&] { return impl_->done(path, ticket); }))
        return true;
    impl_->gave_up = true;
    impl_->finished_when_given_up = impl_->finished;
    return false;
}

bool state_writer_t::try_all_now(std::chrono::milliseconds bound) {
    std::unique_lock<std::mutex> lock(impl_->mutex);
    if (impl_->under_way == 0)
        return true;
    if (impl_->gave_up && impl_->finished == impl_->finished_when_given_up)
        return false;
    // Each file waiting or being written now, with its writes so far: it was
    // tried once its count grew past the writes it has under way.
    std::map<std::string, unsigned long> waiting;
    for (auto& f : impl_->files) {
        impl::file_t& file = f.second;
        const unsigned long left = (file.waiting.ticket != 0 ? 1 : 0) + (file.writing != 0 ? 1 : 0);
        if (left == 0)
            continue;
        file.due = steady_t::time_point();
        waiting[f.first] = file.attempts + left;
    }
    impl_->work.notify_one();
    const auto tried = [&] {
        for (const auto& w : waiting)
            if (impl_->files[w.first].attempts < w.second)
                return false;
        return true;
    };
    if (impl_->finished_one.wait_for(lock, bound, tried))
        return true;
    impl_->gave_up = true;
    impl_->finished_when_given_up = impl_->finished;
    return false;
}

void state_writer_t::when_all_written(const boost::function<void()>& then) {
    {
        std::lock_guard<std::mutex> lock(impl_->mutex);
        impl::all_written_t waiter;
        for (const auto& f : impl_->files)
            if (f.second.in_file < f.second.handed)
                waiter.left[f.first] = f.second.handed;
        if (!waiter.left.empty()) {
            waiter.then = then;
            impl_->all_written.push_back(waiter);
            return;
        }
    }
    impl::call(then);
}

bool state_writer_t::failing(const std::string& path) const {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    const auto found = impl_->files.find(path);
    return found != impl_->files.end() && found->second.failing;
}

bool state_writer_t::busy(const std::string& path) const {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    const auto found = impl_->files.find(path);
    if (found == impl_->files.end())
        return false;
    const impl::file_t& file = found->second;
    return file.writing != 0 || (file.waiting.ticket != 0 && file.due <= steady_t::now());
}

unsigned state_writer_t::under_way(const std::string& path) const {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    const auto found = impl_->files.find(path);
    if (found == impl_->files.end())
        return 0;
    return (found->second.waiting.ticket != 0 ? 1 : 0) + (found->second.writing != 0 ? 1 : 0);
}

unsigned long state_writer_t::under_way() const {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    return impl_->under_way;
}

void state_writer_t::set_teller(const teller_t& teller) {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    impl_->teller = teller;
}

void state_writer_t::set_before_rename(const boost::function<void(const std::string&)>& hook) {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    impl_->before_rename = hook;
}

state_writer_t& state_writer() {
    // Made after the logger, which its thread uses, and so ended before it:
    // what is still to be written is written before the logger goes.
    static state_writer_t writer;
    return writer;
}

} // namespace pel
