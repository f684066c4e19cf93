#include "base/batched_handover.h"

#include <syslog.h>

#include <atomic>
#include <deque>
#include <exception>
#include <memory>
#include <utility>

#include <boost/enable_shared_from_this.hpp>
#include <boost/make_shared.hpp>
#include <boost/weak_ptr.hpp>
#include <glib.h>

#include "base/gtk_thread_check.h"
#include "base/coalesced_refresh.h"
#include "log/pel_log.h"

namespace pel {

namespace {

// Below GTK's resizing and redrawing (G_PRIORITY_HIGH_IDLE + 10 and + 20):
// the window is drawn before the next slice starts.
const gint resume_priority = G_PRIORITY_DEFAULT_IDLE;

} // namespace

struct batched_handover_t::impl : boost::enable_shared_from_this<batched_handover_t::impl> {
    typedef std::deque<event_t> events_t;

    impl(const pel_io_t& queue, unsigned int slice_ms)
        : io(queue),
          slice_us(static_cast<gint64>(slice_ms) * 1000),
          incoming(queue, [this](events_t& batch) { take(batch); }) {}

    // GTK thread: the batch joins the events still waiting, behind them.
    void take(events_t& batch) {
        if (backlog.empty())
            backlog.swap(batch);
        else
            for (event_t& e : batch)
                backlog.push_back(std::move(e));
        run_slice();
    }

    void run_slice() {
        PEL_ASSERT_GTK_THREAD();
        const gint64 end = g_get_monotonic_time() + slice_us;
        while (!backlog.empty()) {
            const event_t event = std::move(backlog.front());
            backlog.pop_front();
            // Counted off once it has run, however it ended.
            struct done_t {
                std::atomic<std::size_t>& waiting;
                ~done_t() { --waiting; }
            } done{waiting};
            try {
                event();
            } catch (const std::exception& e) {
                PEL_LOG(LOG_WARNING, e.what());
            }
            if (g_get_monotonic_time() >= end)
                break;
        }
        if (!backlog.empty())
            schedule_resume();
    }

    void schedule_resume() {
        if (resume_scheduled)
            return;
        resume_scheduled = true;
        g_idle_add_full(resume_priority, &impl::on_idle, new boost::weak_ptr<impl>(shared_from_this()),
                        &impl::free_weak);
    }

    // The rest runs in a job of the queue like everything else.
    static gboolean on_idle(gpointer data) {
        const boost::weak_ptr<impl> weak = *static_cast<boost::weak_ptr<impl>*>(data);
        if (const boost::shared_ptr<impl> self = weak.lock())
            self->io.post(
                [weak] {
                    if (const boost::shared_ptr<impl> self = weak.lock()) {
                        self->resume_scheduled = false;
                        self->run_slice();
                    }
                },
                0);
        return FALSE;
    }

    static void free_weak(gpointer data) { delete static_cast<boost::weak_ptr<impl>*>(data); }

    pel_io_t io;
    const gint64 slice_us;
    std::atomic<std::size_t> waiting{0};
    // GTK thread only.
    events_t backlog;
    bool resume_scheduled = false;
    // Last: gone first, so that no refresh reaches the members above once
    // they are being destroyed.
    coalesced_refresh_t<events_t> incoming;
};

batched_handover_t::batched_handover_t(const pel_io_t& io, unsigned int slice_ms)
    : impl_(boost::make_shared<impl>(io, slice_ms)) {}

batched_handover_t::~batched_handover_t() = default;

void batched_handover_t::push(const event_t& event) {
    ++impl_->waiting;
    if (!impl_->incoming.update([&event](impl::events_t& pending) { pending.push_back(event); }))
        --impl_->waiting;
}

std::size_t batched_handover_t::waiting() const { return impl_->waiting.load(); }

} // namespace pel
