#include "base/state_writer.h"

#include <syslog.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <exception>
#include <map>
#include <mutex>
#include <thread>

#include "base/file_aside.h"
#include "log/log_utils.h"
#include "log/pel_log.h"

namespace pel {

constexpr std::chrono::milliseconds state_writer_t::wait_bound;

struct state_writer_t::impl {
    struct job_t {
        ticket_t ticket = 0;
        render_t render;
    };

    struct file_t {
        // The latest hand-over not taken up yet; ticket 0: none.
        job_t waiting;
        // The ticket being written; 0: none.
        ticket_t writing = 0;
        // Every hand-over up to this one is in the file, or was replaced by a
        // later one that is, or failed.
        ticket_t done = 0;
    };

    explicit impl(std::chrono::milliseconds bound) : end_bound(bound) {}

    void run();
    void write(const std::string& path, const render_t& render,
               const boost::function<void(const std::string&)>& hook) const;

    bool done(const std::string& path, ticket_t ticket) const {
        const auto found = files.find(path);
        return found == files.end() || found->second.done >= ticket;
    }

    mutable std::mutex mutex;
    // The writer waits for work, the waiters for a write's end.
    std::condition_variable work;
    std::condition_variable finished_one;
    // Files are never taken out: the program has a handful.
    std::map<std::string, file_t> files;
    // The files with a hand-over waiting, in the order their waiting ones
    // came.
    std::deque<std::string> queue;
    ticket_t last_ticket = 0;
    unsigned long under_way = 0;
    // Writes ended, for the waits that gave up.
    unsigned long finished = 0;
    bool gave_up = false;
    unsigned long finished_when_given_up = 0;
    bool stopping = false;
    boost::function<void(const std::string&)> before_rename;
    const std::chrono::milliseconds end_bound;
    // Its function holds this object: a thread left to a write that hangs
    // at the writer's end keeps what it works on.
    std::thread thread;
};

void state_writer_t::impl::run() {
    kavex::log::set_pthread_id_name("state writer");
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
        work.wait(lock, [this] { return stopping || !queue.empty(); });
        if (queue.empty())
            return;
        const std::string path = queue.front();
        queue.pop_front();
        file_t& file = files[path];
        job_t job;
        std::swap(job, file.waiting);
        const ticket_t ticket = job.ticket;
        file.writing = ticket;
        const boost::function<void(const std::string&)> hook = before_rename;
        lock.unlock();
        write(path, job.render, hook);
        // The snapshot goes here, off the lock, with what it alone held.
        job = job_t();
        lock.lock();
        file.writing = 0;
        file.done = std::max(file.done, ticket);
        --under_way;
        ++finished;
        finished_one.notify_all();
    }
}

void state_writer_t::impl::write(const std::string& path, const render_t& render,
                                 const boost::function<void(const std::string&)>& hook) const {
    try {
        pel_utils::file_aside_t aside(path, render(), 0600);
        if (hook)
            hook(path);
        aside.put_in_place();
    } catch (const std::exception& e) {
        PEL_LOG(LOG_WARNING, "cannot store " << path << " - " << e.what());
    } catch (...) {
        PEL_LOG(LOG_WARNING, "cannot store " << path);
    }
}

state_writer_t::state_writer_t(std::chrono::milliseconds end_bound) : impl_(new impl(end_bound)) {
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
        if (file.waiting.ticket == 0) {
            impl_->queue.push_back(path);
            ++impl_->under_way;
        }
        // What was waiting is all in this one: it goes without being
        // written.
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
    if (impl_->finished_one.wait_for(lock, bound, [&] { return impl_->done(path, ticket); }))
        return true;
    impl_->gave_up = true;
    impl_->finished_when_given_up = impl_->finished;
    return false;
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
