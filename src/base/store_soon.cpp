#include "base/store_soon.h"

#include <syslog.h>

#include <chrono>
#include <cmath>
#include <ctime>
#include <exception>

#include <boost/weak_ptr.hpp>

#include "base/gtk_thread_check.h"
#include "base/pel_io.h"
#include "log/pel_log.h"

namespace pel {

namespace {

typedef std::chrono::steady_clock clock_type;

// GTK thread, as every use of the class.
unsigned long armed_count = 0;

} // namespace

struct store_soon_t::shared_t {
    explicit shared_t(const boost::function<void()>& s) : store(s) {}

    // When the next store may run: a couple of seconds from now, and not
    // before the last store's time has been paid for `spacing` times over.
    long due() const {
        long wait = delay_s;
        if (stores != 0) {
            const double since = std::chrono::duration<double>(clock_type::now() - last_end).count();
            const double left = spacing * last_duration_s - since;
            if (left > static_cast<double>(wait))
                wait = static_cast<long>(std::ceil(left));
        }
        return static_cast<long>(std::time(nullptr)) + wait;
    }

    static void run(const boost::weak_ptr<shared_t>& weak, unsigned generation) {
        const boost::shared_ptr<shared_t> self = weak.lock();
        // Gone with its owner, written by the owner meanwhile, or re-armed
        // since: nothing for this job to do.
        if (!self || !self->armed || self->generation != generation)
            return;
        self->disarm();
        const clock_type::time_point start = clock_type::now();
        // A copy: the store may let go of what holds it.
        const boost::function<void()> store = self->store;
        try {
            store();
        } catch (const std::exception& e) {
            PEL_LOG(LOG_WARNING, "cannot store: " << e.what());
        }
        self->last_end = clock_type::now();
        self->last_duration_s = std::chrono::duration<double>(self->last_end - start).count();
        ++self->stores;
    }

    void disarm() {
        if (armed)
            --armed_count;
        armed = false;
    }

    boost::function<void()> store;
    bool armed = false;
    // Tells the armed job from jobs of stores dropped before it.
    unsigned generation = 0;
    unsigned long stores = 0;
    double last_duration_s = 0;
    clock_type::time_point last_end;
};

store_soon_t::store_soon_t(const boost::function<void()>& store) : shared_(new shared_t(store)) {}

store_soon_t::~store_soon_t() { stored(); }

void store_soon_t::changed() {
    PEL_ASSERT_GTK_THREAD();
    if (shared_->armed || !pel_io)
        return;
    const unsigned generation = ++shared_->generation;
    const boost::weak_ptr<shared_t> weak = shared_;
    pel_io->post([weak, generation] { shared_t::run(weak, generation); }, shared_->due());
    shared_->armed = true;
    ++armed_count;
}

void store_soon_t::stored() {
    shared_->disarm();
    ++shared_->generation;
}

bool store_soon_t::pending() const { return shared_->armed; }

unsigned long store_soon_t::armed_anywhere() { return armed_count; }

} // namespace pel
