#include "base/store_soon.h"

#include <syslog.h>

#include <chrono>
#include <cmath>
#include <ctime>
#include <exception>

#include <boost/weak_ptr.hpp>

#include <glib.h>

#include "base/gtk_thread_check.h"
#include "base/pel_io.h"
#include "log/pel_log.h"

namespace pel {

namespace {

typedef std::chrono::steady_clock clock_type;

// GTK thread, as every use of the class.
unsigned long armed_count = 0;
// The stores of all files share one budget of the GTK thread's time: after a
// store, the next one (of any file) waits until `spacing` times its
// duration has passed.
clock_type::time_point next_store_at;

// When a store armed or put off now may run: `least` seconds from now at the
// soonest, and not before the last store's time has been paid for.
long due(long least) {
    long wait = least;
    const double owed = std::chrono::duration<double>(next_store_at - clock_type::now()).count();
    if (owed > static_cast<double>(wait))
        wait = static_cast<long>(std::ceil(owed));
    return static_cast<long>(std::time(nullptr)) + wait;
}

} // namespace

struct store_soon_t::shared_t {
    explicit shared_t(const boost::function<void()>& s) : store(s) {}

    void post(unsigned generation_to_run, long least) {
        const boost::weak_ptr<shared_t> weak = self;
        pel_io->post([weak, generation_to_run] { run(weak, generation_to_run); }, due(least));
    }

    // The job: the store's time has come.
    static void run(const boost::weak_ptr<shared_t>& weak, unsigned generation) {
        const boost::shared_ptr<shared_t> self = weak.lock();
        if (!self || !self->current(generation))
            return;
        // Another file's store took long since this one was armed: it waits
        // its turn, still armed.
        if (clock_type::now() < next_store_at) {
            self->post(generation, 0);
            return;
        }
        // Written once the GTK thread's turn is over, after what views do at
        // its end (a list puts its rows back in the order a person chose
        // once a batch of results is in): a store in the middle of the turn
        // would make them do it once more.
        g_idle_add_full(G_PRIORITY_HIGH, &shared_t::at_turn_end, new job_t{weak, generation},
                        [](gpointer job) { delete static_cast<job_t*>(job); });
    }

    struct job_t {
        boost::weak_ptr<shared_t> owner;
        unsigned generation;
    };

    static gboolean at_turn_end(gpointer data) {
        const job_t* job = static_cast<job_t*>(data);
        const boost::shared_ptr<shared_t> self = job->owner.lock();
        if (self && self->current(job->generation))
            self->run_store();
        return FALSE;
    }

    // Still armed by the change that posted `generation`: not gone with its
    // owner, written by the owner meanwhile, or re-armed since.
    bool current(unsigned job_generation) const { return armed && generation == job_generation; }

    void run_store() {
        disarm();
        const clock_type::time_point start = clock_type::now();
        // A copy: the store may let go of what holds it.
        const boost::function<void()> copy = store;
        try {
            copy();
        } catch (const std::exception& e) {
            PEL_LOG(LOG_WARNING, "cannot store: " << e.what());
        }
        const clock_type::time_point end = clock_type::now();
        next_store_at = end + (end - start) * spacing;
    }

    void disarm() {
        if (armed)
            --armed_count;
        armed = false;
    }

    boost::function<void()> store;
    // This object, for the jobs, which hold it weakly.
    boost::weak_ptr<shared_t> self;
    bool armed = false;
    // Tells the armed job from jobs of stores dropped before it.
    unsigned generation = 0;
};

store_soon_t::store_soon_t(const boost::function<void()>& store) : shared_(new shared_t(store)) {
    shared_->self = shared_;
}

store_soon_t::~store_soon_t() { stored(); }

void store_soon_t::changed() {
    PEL_ASSERT_GTK_THREAD();
    if (shared_->armed || !pel_io)
        return;
    shared_->post(++shared_->generation, delay_s);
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
