#include "base/pel_timeout.h"

#include <atomic>

#include <boost/enable_shared_from_this.hpp>
#include <boost/make_shared.hpp>
#include <boost/weak_ptr.hpp>
#include <glib.h>

#include "base/pel_error.h"
#include "base/pel_io.h"

namespace pel {

struct pel_timeout_t::impl : boost::enable_shared_from_this<pel_timeout_t::impl> {
    ~impl() { stop(); }

    void start(unsigned long interval_ms, timeout_type type) {
        if (!pel_io)
            throw pel_error_t("", "pel_timeout: the job queue is not running");
        // A stop() or another start() issued before this arming runs makes
        // it stale; the generation tells.
        const unsigned long gen = ++generation;
        boost::weak_ptr<impl> weak = shared_from_this();
        pel_io->post(
            [weak, gen, interval_ms, type] {
                if (boost::shared_ptr<impl> self = weak.lock())
                    self->arm(gen, interval_ms, type);
            },
            0);
    }

    // GTK thread.
    void arm(unsigned long gen, unsigned long interval_ms, timeout_type type) {
        if (gen != generation)
            return;
        remove_source();
        interval = interval_ms;
        kind = type;
        source_id = g_timeout_add(static_cast<guint>(interval_ms), &impl::expired, this);
    }

    void stop() {
        ++generation;
        remove_source();
    }

    void remove_source() {
        const guint id = source_id.exchange(0);
        if (id)
            g_source_remove(id);
    }

    static gboolean expired(gpointer data) {
        // Kept alive through the slots: one of them may drop the last copy.
        boost::shared_ptr<impl> self = static_cast<impl*>(data)->shared_from_this();
        const guint me = g_source_get_id(g_main_current_source());
        self->signal();
        if (self->kind == periodic && self->source_id == me)
            return TRUE;
        // A one-shot is over; a slot that stopped or re-armed the timer has
        // already removed or replaced this source.
        guint expected = me;
        self->source_id.compare_exchange_strong(expected, 0);
        return FALSE;
    }

    boost::signals2::signal<void()> signal;
    unsigned long interval = 0;
    timeout_type kind = one_shot;
    std::atomic<guint> source_id{0};
    std::atomic<unsigned long> generation{0};
};

pel_timeout_t::pel_timeout_t() : impl_(boost::make_shared<impl>()), signal(impl_->signal) {}

pel_timeout_t::pel_timeout_t(const pel_timeout_t& other) : impl_(other.impl_), signal(impl_->signal) {}

pel_timeout_t::~pel_timeout_t() = default;

void pel_timeout_t::start(unsigned long interval_ms, timeout_type kind) { impl_->start(interval_ms, kind); }

void pel_timeout_t::stop() { impl_->stop(); }

} // namespace pel
