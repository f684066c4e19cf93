#pragma once
// At most one pending refresh per owner in the job queue into the GTK thread.
//
// Scanning threads, the reaper and the child runners report far faster than
// a window can redraw; one job per report would grow the queue without bound
// and hold back every other job behind it. A view therefore keeps one
// coalesced_refresh_t, and its workers report through it: a report changes
// the shared state under the owner's lock and asks for a refresh; while a
// refresh is already queued nothing more is posted. The refresh runs on the
// GTK thread with everything reported since the previous one: the state is
// handed over whole and a fresh, default-made one takes its place. Whether
// the state is a queue of results, a counter or the latest progress is the
// view's choice; no report is lost, only redundant redraws are.
//
//   struct progress_t { unsigned long files = 0; std::string current; };
//
//   // A member of the view, made on the GTK thread:
//   pel::coalesced_refresh_t<progress_t> progress_{*pel::pel_io,
//       [this](progress_t& p) { files_ += p.files; show(files_, p.current); }};
//
//   // Handed to the scanning thread, which reports per file:
//   pel::coalesced_refresh_t<progress_t>::poster_t poster = progress_.poster();
//   poster.update([&](progress_t& p) { ++p.files; p.current = path; });
//
// The owner is destroyed on the GTK thread. From then on a refresh still
// queued does nothing and updates are dropped, also those of posters that
// workers still hold, so a worker may outlive the view it reports to. The
// refresh may itself call update; that change comes with the next refresh.
#include <utility>

#include <boost/function.hpp>
#include <boost/make_shared.hpp>
#include <boost/shared_ptr.hpp>
#include <boost/thread/mutex.hpp>

#include "base/gtk_thread_check.h"
#include "base/pel_io.h"

namespace pel {

// State: default-constructible (value-initialised: a counter starts at 0)
// and swappable.
template <class State>
class coalesced_refresh_t {
    struct shared_t;

public:
    typedef boost::function<void(State&)> refresh_t;

    // The workers' side: cheap to copy, usable from any thread, harmless
    // after the owner is gone.
    class poster_t {
    public:
        // Runs change(state) under the owner's lock (keep it short) and
        // queues a refresh unless one is queued already. Returns false, and
        // changes nothing, once the owner is gone.
        template <class Change>
        bool update(Change&& change) const {
            bool post;
            {
                boost::mutex::scoped_lock lock(shared_->mutex);
                if (!shared_->alive)
                    return false;
                change(shared_->state);
                post = !shared_->pending;
                shared_->pending = true;
            }
            if (post) {
                try {
                    const boost::shared_ptr<shared_t> shared = shared_;
                    shared_->io.post([shared] { run(shared); }, 0);
                } catch (...) {
                    // Without this, no later update would ever post again.
                    boost::mutex::scoped_lock lock(shared_->mutex);
                    shared_->pending = false;
                    throw;
                }
            }
            return true;
        }

    private:
        friend class coalesced_refresh_t;
        explicit poster_t(const boost::shared_ptr<shared_t>& shared) : shared_(shared) {}
        boost::shared_ptr<shared_t> shared_;
    };

    // `refresh` runs on the GTK thread with the state gathered since the
    // previous refresh.
    coalesced_refresh_t(const pel_io_t& io, const refresh_t& refresh)
        : shared_(boost::make_shared<shared_t>(io, refresh)) {}

    ~coalesced_refresh_t() {
        // On the GTK thread, so that no refresh is running meanwhile.
        PEL_ASSERT_GTK_THREAD();
        refresh_t refresh;
        State state{};
        {
            boost::mutex::scoped_lock lock(shared_->mutex);
            shared_->alive = false;
            std::swap(refresh, shared_->refresh);
            using std::swap;
            swap(state, shared_->state);
        }
        // What the refresh holds (often the view itself) is let go here,
        // outside the lock, though posters and a queued job live on.
    }

    coalesced_refresh_t(const coalesced_refresh_t&) = delete;
    coalesced_refresh_t& operator=(const coalesced_refresh_t&) = delete;

    poster_t poster() const { return poster_t(shared_); }

    template <class Change>
    bool update(Change&& change) const {
        return poster().update(std::forward<Change>(change));
    }

private:
    struct shared_t {
        shared_t(const pel_io_t& queue, const refresh_t& r) : io(queue), refresh(r) {}
        boost::mutex mutex;
        pel_io_t io;
        refresh_t refresh;
        State state{};
        bool pending = false;
        bool alive = true;
    };

    static void run(const boost::shared_ptr<shared_t>& shared) {
        State state{};
        refresh_t refresh;
        {
            boost::mutex::scoped_lock lock(shared->mutex);
            if (!shared->alive)
                return;
            // Cleared before the refresh runs: a report that comes in while
            // it runs queues the next one.
            shared->pending = false;
            using std::swap;
            swap(state, shared->state);
            // A copy, which stays valid should the refresh end its owner.
            refresh = shared->refresh;
        }
        refresh(state);
    }

    boost::shared_ptr<shared_t> shared_;
};

} // namespace pel
