#pragma once
// The thread that writes the program's state files (the journal, the result
// lists and their statistics, the scan modes and targets, the stored
// conditions), so that the GTK thread, where what they hold lives, pays for a
// snapshot of it and not for its archive and its disk.
//
// The owner of a file takes a snapshot of what the file is to hold on its
// own thread and hands it over with a function that makes the file's text
// of it; the writer makes the text, writes it beside the file, syncs it and
// renames it over the file (pel_utils::file_aside_t), so that a kill at any
// moment leaves the file whole, old or new, and only a temporary file beside
// it, which the next start removes.
//
// Order: one thread writes every file, one hand-over at a time, in the order
// of the hand-overs. A hand-over that is not being written yet is replaced by
// a later one of the same file, which holds everything the file is to hold:
// a file is never given an earlier state after a later one, and a storm of
// hand-overs costs the writes the disk has time for.
//
// A write that fails (a folder in the file's place, a full disk, a folder
// that cannot be written) is tried again, with what was handed over last,
// until it succeeds: first after retry_first, then after twice as long each
// time, up to retry_longest between two tries, however many hand-overs come
// meanwhile; a store someone waits for is tried at once. Whoever is told
// (set_teller) hears once that a file cannot be written, and once that it is
// written again, not of every try.
//
// One writer for all files rather than one per file: the files are written a
// few times a minute at most, one thread keeps their order without a lock
// between writers, and it takes one processor at most from the scan, however
// many files change at once.
//
// Every member may be called from any thread.
#include <chrono>
#include <string>

#include <boost/function.hpp>
#include <boost/shared_ptr.hpp>

namespace pel {

class state_writer_t {
public:
    // Makes the file's text; runs on the writer's thread and may throw.
    typedef boost::function<std::string()> render_t;
    // Numbers the hand-overs, later ones higher, across all files.
    typedef unsigned long ticket_t;
    // Told on the writer's thread that a file cannot be written (`failing`,
    // with the reason in the system's words) after it could, or can again.
    typedef boost::function<void(const std::string& path, bool failing, const std::string& reason)> teller_t;

    // How long the tries of a file that cannot be written are apart: the
    // first after `first`, each next one twice as long, `longest` at most.
    struct retry_t {
        std::chrono::milliseconds first;
        std::chrono::milliseconds longest;
    };

    // `end_bound`: how long the destructor waits for what is still to be
    // written.
    explicit state_writer_t(std::chrono::milliseconds end_bound = wait_bound,
                            retry_t retry = retry_t{retry_first, retry_longest});
    // Writes what was handed over and not written yet, trying a file that
    // cannot be written once more, then ends the thread; after `end_bound`
    // without that, leaves the thread to its writes and returns.
    ~state_writer_t();
    state_writer_t(const state_writer_t&) = delete;
    state_writer_t& operator=(const state_writer_t&) = delete;

    // Hands over what `path` is to hold from now on, written with mode 0600;
    // returns at once. A failure to make the text or to write the file is
    // logged on the writer's thread ("cannot store " and the path), the file
    // stays as it was, and what was handed over is tried again later.
    ticket_t hand_over(const std::string& path, const render_t& render);

    // Waits until hand-over `ticket` of `path`, or a later hand-over of it,
    // was tried, whether the file then took it or not (failing() tells):
    // true. A hand-over waiting for its next try is tried at once. False
    // after `bound` without that; false at once when an earlier wait gave up
    // and the writer has not finished a write since, so that the stores of
    // several files on a disk that hangs cost one bound, not one each.
    bool wait(const std::string& path, ticket_t ticket, std::chrono::milliseconds bound = wait_bound);

    // Tries at once every file whose hand-over waits, for its turn or for its
    // next try after a failure, and waits until each was tried: true; false
    // after `bound` without that, or at once as wait() gives up. For the
    // program's end, which leaves nothing for later.
    bool try_all_now(std::chrono::milliseconds bound = wait_bound);

    // Calls `then`, on the writer's thread (or at once on the caller's when
    // nothing is under way), once every file holds what was handed over for
    // it so far: written, by this hand-over or a later one. Not while a file
    // cannot be written; never when the writer ends first.
    void when_all_written(const boost::function<void()>& then);

    // The last write of `path` failed: the file lacks what was handed over,
    // which waits for its next try.
    bool failing(const std::string& path) const;
    // A hand-over of `path` is being written, or is to be written now: a
    // snapshot handed over now would only replace it. Not while it waits for
    // the next try after a failure: a snapshot handed over meanwhile is what
    // that try writes.
    bool busy(const std::string& path) const;

    // Hand-overs of `path` not in its file yet: 0, 1 (waiting, also for
    // another try, or being written), or 2 (one being written and a later
    // one waiting).
    unsigned under_way(const std::string& path) const;
    // Hand-overs not in their files yet, of all files.
    unsigned long under_way() const;

    // Who is told when a file cannot be written and when it can again; an
    // exception it throws is logged.
    void set_teller(const teller_t& teller);

    // How long a store the program waits for (at its end, on a Clear) gives
    // the writer: a write of the largest list takes well under a second;
    // a disk that takes longer hangs, and the program must still end.
    static constexpr std::chrono::milliseconds wait_bound{5000};
    // A folder taken away or a disk cleaned up is seen within seconds at
    // first; a cause that lasts costs a try a minute.
    static constexpr std::chrono::milliseconds retry_first{2000};
    static constexpr std::chrono::milliseconds retry_longest{60000};

    // For tests: called on the writer's thread with the file's path once its
    // new text lies synced beside it, before it is renamed over the file.
    void set_before_rename(const boost::function<void(const std::string&)>& hook);

private:
    struct impl;
    boost::shared_ptr<impl> impl_;
};

// The program's writer of state files, made on first use; its thread starts
// then.
state_writer_t& state_writer();

} // namespace pel
