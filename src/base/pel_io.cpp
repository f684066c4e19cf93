#include "base/pel_io.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <iterator>
#include <ctime>
#include <list>
#include <utility>
#include <vector>

#include <boost/enable_shared_from_this.hpp>
#include <boost/make_shared.hpp>
#include <boost/thread/mutex.hpp>
#include <boost/weak_ptr.hpp>
#include <glib.h>
#include <libintl.h>

#include "base/pel_error.h"
#include "base/mutex_block.h"
#include "log/pel_log.h"

namespace pel {

pel_io_t* pel_io = nullptr;

namespace {

// Held by the GTK thread while it runs jobs; a nested main loop started by a
// job sees it held and leaves the queue alone until that job has returned.
pthread_mutex_t dispatch_mutex = PTHREAD_MUTEX_INITIALIZER;
mutex_wrapper_t dispatch_guard(dispatch_mutex);

} // namespace

struct pel_io_t::impl : boost::enable_shared_from_this<pel_io_t::impl> {
    typedef boost::function<void()> job_t;
    typedef std::list<std::pair<job_t, time_t>> job_list_t;

    // GLib hands our callbacks the source; the queue rides along with it.
    struct source_t {
        GSource base;
        impl* owner;
    };

    // A future job's wake-up; holds the queue weakly so that a queue that is
    // gone is simply not woken.
    struct timer_t {
        boost::weak_ptr<impl> queue;
        time_t due;
    };

    // Moves every due job into `jobs`, in list order.
    struct get_commands_struct {
        explicit get_commands_struct(std::vector<job_t>& jobs) : jobs_(jobs) {}
        bool operator()(const std::pair<job_t, time_t>& entry) const {
            if (entry.second > time(nullptr))
                return false;
            jobs_.push_back(entry.first);
            return true;
        }
        std::vector<job_t>& jobs_;
    };

    impl();
    ~impl();

    void post(const job_t& job, long due);
    void send_event_to_main();
    void arm_timer(time_t due);

    static gboolean serv_event_prepare(GSource* source, gint* timeout);
    static gboolean serv_event_check(GSource* source);
    static gboolean serv_event_dispatch(GSource* source, GSourceFunc, gpointer);
    static gboolean timer_expired(gpointer data);
    static void timer_free(gpointer data);

    void run_due_jobs();

    int fds[2] = {-1, -1};
    GPollFD poll_record;
    job_list_t jobs;
    boost::mutex jobs_mutex;
    GSourceFuncs funcs;
    GSource* source = nullptr;
    // True while a wake-up byte is in the pipe and not yet consumed: the pipe
    // never holds more than one, so no burst of posts can fill it.
    std::atomic<bool> wake_pending{false};
};

pel_io_t::impl::impl() {
    if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0)
        throw pel_error_t("", gettext("cannot create pipe"), errno);

    funcs = GSourceFuncs{};
    funcs.prepare = &impl::serv_event_prepare;
    funcs.check = &impl::serv_event_check;
    funcs.dispatch = &impl::serv_event_dispatch;
    source = g_source_new(&funcs, sizeof(source_t));
    if (!source) {
        close(fds[0]);
        close(fds[1]);
        throw pel_error_t("", gettext("failed to initialize listener of server events"));
    }
    reinterpret_cast<source_t*>(source)->owner = this;

    poll_record.fd = fds[0];
    poll_record.events = G_IO_IN;
    poll_record.revents = 0;
    g_source_add_poll(source, &poll_record);

    g_source_set_priority(source, G_PRIORITY_DEFAULT);
    g_source_set_can_recurse(source, TRUE);
    g_source_attach(source, nullptr);
}

pel_io_t::impl::~impl() {
    g_source_destroy(source);
    g_source_unref(source);
    close(fds[0]);
    close(fds[1]);
}

void pel_io_t::impl::post(const job_t& job, long due) {
    {
        boost::mutex::scoped_lock lock(jobs_mutex);
        jobs.emplace_back(job, static_cast<time_t>(due));
    }
    const time_t now = time(nullptr);
    if (static_cast<time_t>(due) > now)
        arm_timer(static_cast<time_t>(due));
    else
        send_event_to_main();
}

void pel_io_t::impl::send_event_to_main() {
    if (wake_pending.exchange(true))
        return;
    const char byte = 0;
    ssize_t n;
    do {
        n = write(fds[1], &byte, 1);
    } while (n < 0 && errno == EINTR);
    // A wake-up that did not get through must not stop later posts from
    // trying again.
    if (n != 1)
        wake_pending = false;
}

void pel_io_t::impl::arm_timer(time_t due) {
    // Measured against the wall clock, rounded up, so the wake-up does not
    // come before the job is due. time(), which decides what is due, may lag
    // the precise clock by a tick: hence at least 1 ms and the re-check on
    // expiry.
    const gint64 now_us = g_get_real_time();
    const gint64 due_us = static_cast<gint64>(due) * G_USEC_PER_SEC;
    gint64 ms = due_us > now_us ? (due_us - now_us + 999) / 1000 : 1;
    // Far-off jobs are re-armed on expiry rather than overflowing the
    // interval.
    const gint64 max_ms = 24 * 3600 * 1000;
    if (ms > max_ms)
        ms = max_ms;
    timer_t* t = new timer_t{shared_from_this(), due};
    g_timeout_add_full(G_PRIORITY_DEFAULT, static_cast<guint>(ms), &impl::timer_expired, t, &impl::timer_free);
}

gboolean pel_io_t::impl::timer_expired(gpointer data) {
    timer_t* t = static_cast<timer_t*>(data);
    boost::shared_ptr<impl> queue = t->queue.lock();
    if (!queue)
        return FALSE;
    // Judged by the same clock as the dispatch: a wake-up before that clock
    // shows the due second would find nothing due and leave the job waiting
    // for an unrelated post.
    if (t->due > time(nullptr))
        queue->arm_timer(t->due);
    else
        queue->send_event_to_main();
    return FALSE;
}

void pel_io_t::impl::timer_free(gpointer data) { delete static_cast<timer_t*>(data); }

gboolean pel_io_t::impl::serv_event_prepare(GSource* source, gint* timeout) {
    impl* self = reinterpret_cast<source_t*>(source)->owner;
    // While a job further up this thread's stack runs a nested loop, the
    // descriptor is left out of the poll: a pending wake-up byte would
    // otherwise make every poll of that loop return at once.
    self->poll_record.events = dispatch_guard.is_locked() ? 0 : G_IO_IN;
    *timeout = -1;
    return FALSE;
}

gboolean pel_io_t::impl::serv_event_check(GSource* source) {
    if (dispatch_guard.is_locked())
        return FALSE;
    impl* self = reinterpret_cast<source_t*>(source)->owner;
    if (!(self->poll_record.revents & G_IO_IN))
        return FALSE;
    char buf[16];
    ssize_t n;
    do {
        n = read(self->fds[0], buf, sizeof buf);
    } while (n < 0 && errno == EINTR);
    // Cleared after the byte is gone and before the dispatch takes the jobs:
    // a post that saw the flag still set has its job in the list already.
    self->wake_pending = false;
    return TRUE;
}

gboolean pel_io_t::impl::serv_event_dispatch(GSource* source, GSourceFunc, gpointer) {
    if (dispatch_guard.is_locked())
        return TRUE;
    impl* self = reinterpret_cast<source_t*>(source)->owner;
    try {
        mutex_block_t block(dispatch_guard, "sync_main_gtk_thread", __FILE__, __LINE__);
        self->run_due_jobs();
    } catch (const std::exception& e) {
        PEL_LOG(LOG_WARNING, "exception in pel_io: " << e.what());
    }
    return TRUE;
}

void pel_io_t::impl::run_due_jobs() {
    std::vector<job_t> due_jobs;
    {
        boost::mutex::scoped_lock lock(jobs_mutex);
        get_commands_struct take_due(due_jobs);
        for (job_list_t::iterator it = jobs.begin(); it != jobs.end();)
            it = take_due(*it) ? jobs.erase(it) : std::next(it);
    }
    for (const job_t& job : due_jobs) {
        try {
            job();
        } catch (const std::exception& e) {
            PEL_LOG(LOG_WARNING, e.what());
        }
    }
}

pel_io_t::pel_io_t() : impl_(boost::make_shared<impl>()) {}

void pel_io_t::post(const boost::function<void()>& job, long due) { impl_->post(job, due); }

bool pel_io_t::held() const { return dispatch_guard.is_locked(); }

std::size_t pel_io_t::queued() const {
    boost::mutex::scoped_lock lock(impl_->jobs_mutex);
    return impl_->jobs.size();
}

std::size_t pel_io_t::queued_due() const {
    const time_t now = time(nullptr);
    boost::mutex::scoped_lock lock(impl_->jobs_mutex);
    return static_cast<std::size_t>(
        std::count_if(impl_->jobs.begin(), impl_->jobs.end(), [now](const auto& j) { return j.second <= now; }));
}

} // namespace pel
