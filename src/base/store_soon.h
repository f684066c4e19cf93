#pragma once
// A state file written within seconds of a change, so that an abrupt end
// (SIGKILL, a crash, a power cut) costs at most the last few seconds of what
// the program learned, while a storm of changes costs a few writes, not one
// per change.
//
// The owner of the file keeps one store_soon_t and tells it of every change
// of what the file holds; it arms at most one store, which runs on the GTK
// thread through the job queue (pel::pel_io) a couple of seconds after the
// first change since the last store, and writes whatever the owner holds by
// then. The stores of all files share one budget: a store that took long is
// followed by the next one, of whatever file, only after a multiple of its
// time, so that the writes of large lists during a storm of results never
// take more than a small share of the GTK thread.
//
// GTK thread only. Without a job queue (pel::pel_io null: a model used on
// its own) nothing is armed. Destroying the object drops a pending store.
#include <boost/function.hpp>
#include <boost/shared_ptr.hpp>

namespace pel {

class store_soon_t {
public:
    // `store` writes the file; an exception from it is logged, and the next
    // change arms it again.
    explicit store_soon_t(const boost::function<void()>& store);
    ~store_soon_t();
    store_soon_t(const store_soon_t&) = delete;
    store_soon_t& operator=(const store_soon_t&) = delete;

    // What the file holds changed: arms a store unless one is armed.
    void changed();
    // The owner wrote the file itself (at the exit, on clearing): an armed
    // store is dropped.
    void stored();
    bool pending() const;
    // Stores armed in the whole program, not yet run; for tests and
    // measurements.
    static unsigned long armed_anywhere();

    // Seconds from a change to its store at the least; the store may come up
    // to one second sooner, since the job queue counts whole seconds.
    static constexpr long delay_s = 2;
    // A store is followed by the next one only after this many times the
    // time it took: the stores take at most about 1/spacing of the thread.
    static constexpr int spacing = 20;

private:
    struct shared_t;
    boost::shared_ptr<shared_t> shared_;
};

} // namespace pel
