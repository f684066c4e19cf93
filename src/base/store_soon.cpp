#include "base/store_soon.h"

#include <syslog.h>

#include <ctime>
#include <exception>
#include <set>

#include <boost/weak_ptr.hpp>

#include <glib.h>

#include "base/gtk_thread_check.h"
#include "base/pel_io.h"
#include "base/state_writer.h"
#include "log/pel_log.h"

namespace pel {

namespace {

// GTK thread, as every use of the class.
unsigned long armed_count = 0;

} // namespace

struct store_soon_t::shared_t {
    shared_t(const std::string& p, const boost::function<void()>& h) : path(p), hand_over(h) {}

    void post(unsigned generation_to_run, long after_s) {
        const boost::weak_ptr<shared_t> weak = self;
        pel_io->post([weak, generation_to_run] { run(weak, generation_to_run); },
                     static_cast<long>(std::time(nullptr)) + after_s);
    }

    // The job: the store's time has come.
    static void run(const boost::weak_ptr<shared_t>& weak, unsigned generation) {
        const boost::shared_ptr<shared_t> self = weak.lock();
        if (!self || !self->current(generation))
            return;
        // The file's last snapshot is still being written: this one would
        // only replace it in the writer's hands later, and cost the GTK
        // thread a snapshot more. It waits, still armed. Not so behind a
        // write that failed: the next try is to write this one.
        if (state_writer().busy(self->path)) {
            self->post(generation, busy_retry_s);
            return;
        }
        // Taken once the GTK thread's turn is over, after what views do at
        // its end (a list puts its rows back in the order a person chose
        // once a batch of results is in): a snapshot in the middle of the
        // turn would make them do it once more.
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
        // A copy: the hand-over may let go of what holds it.
        const boost::function<void()> copy = hand_over;
        try {
            copy();
        } catch (const std::exception& e) {
            PEL_LOG(LOG_WARNING, "cannot store: " << e.what());
        }
    }

    void disarm() {
        if (armed) {
            --armed_count;
            armed_ones().erase(this);
        }
        armed = false;
    }

    // The stores armed now, for store_all_now.
    // Never destroyed: the owners of stores made before it (function-local
    // singletons) end after it at the program's exit.
    static std::set<shared_t*>& armed_ones() {
        static std::set<shared_t*>* const ones = new std::set<shared_t*>;
        return *ones;
    }

    const std::string path;
    boost::function<void()> hand_over;
    // This object, for the jobs, which hold it weakly.
    boost::weak_ptr<shared_t> self;
    bool armed = false;
    // Tells the armed job from jobs of stores dropped before it.
    unsigned generation = 0;
};

store_soon_t::store_soon_t(const std::string& path, const boost::function<void()>& hand_over)
    : shared_(new shared_t(path, hand_over)) {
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
    shared_t::armed_ones().insert(shared_.get());
}

void store_soon_t::stored() {
    shared_->disarm();
    ++shared_->generation;
}

bool store_soon_t::pending() const { return shared_->armed; }

void store_soon_t::store_all_now() {
    PEL_ASSERT_GTK_THREAD();
    // Each store takes itself out of the set.
    const std::set<shared_t*> armed = shared_t::armed_ones();
    for (shared_t* one : armed)
        if (shared_t::armed_ones().count(one))
            one->run_store();
}

unsigned long store_soon_t::armed_anywhere() { return armed_count; }

bool store_soon_t::all_stored() { return armed_count == 0 && state_writer().under_way() == 0; }

} // namespace pel
