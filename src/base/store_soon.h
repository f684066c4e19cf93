#pragma once
// A state file written within seconds of a change, so that an abrupt end
// (SIGKILL, a crash, a power cut) costs at most the last few seconds of what
// the program learned, while a storm of changes costs a few writes, not one
// per change.
//
// The owner of the file keeps one store_soon_t and tells it of every change
// of what the file holds; it arms at most one store, which runs on the GTK
// thread through the job queue (pel::pel_io) a couple of seconds after the
// first change since the last store, at the end of the thread's turn. The
// store takes a snapshot of whatever the owner holds by then and hands it to
// the writer of the state files (base/state_writer.h), which writes it on a
// thread of its own: the GTK thread pays for the snapshot alone. While the
// file's previous snapshot is still being written, the next one waits for
// it, so that a file whose write takes long is not snapshotted for nothing;
// a file whose write failed is given the newest snapshot for the writer's
// next try.
//
// GTK thread only. Without a job queue (pel::pel_io null: a model used on
// its own) nothing is armed. Destroying the object drops a pending store.
#include <string>

#include <boost/function.hpp>
#include <boost/shared_ptr.hpp>

namespace pel {

class store_soon_t {
public:
    // `hand_over` takes the snapshot of the file at `path` and hands it to
    // the writer; an exception from it is logged, and the next change arms
    // it again.
    store_soon_t(const std::string& path, const boost::function<void()>& hand_over);
    ~store_soon_t();
    store_soon_t(const store_soon_t&) = delete;
    store_soon_t& operator=(const store_soon_t&) = delete;

    // What the file holds changed: arms a store unless one is armed.
    void changed();
    // The owner stored the file itself (at the exit, on clearing): an armed
    // store is dropped.
    void stored();
    bool pending() const;
    // Hands every armed store over now, without waiting for its time: for
    // whoever must have what the files are to hold on disk soon (see
    // state_writer_t::when_all_written).
    static void store_all_now();
    // Stores armed in the whole program, not yet handed over; for tests and
    // measurements.
    static unsigned long armed_anywhere();
    // No store armed anywhere, and every snapshot handed over is in its
    // file: every change so far has reached its file.
    static bool all_stored();

    // Seconds from a change to its store at the least; the store may come up
    // to one second sooner, since the job queue counts whole seconds.
    static constexpr long delay_s = 2;
    // How often a store whose file is still being written looks again.
    static constexpr long busy_retry_s = 1;

private:
    struct shared_t;
    boost::shared_ptr<shared_t> shared_;
};

} // namespace pel
