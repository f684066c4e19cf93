#pragma once
// The thread that writes the program's state files (the journal, the result
// lists and their statistics), so that the GTK thread, where what they hold
// lives, pays for a snapshot of it and not for its archive and its disk.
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

    // `end_bound`: how long the destructor waits for what is still to be
    // written.
    explicit state_writer_t(std::chrono::milliseconds end_bound = wait_bound);
    // Writes what was handed over and not written yet, then ends the thread;
    // after `end_bound` without that, leaves the thread to its writes and
    // returns.
    ~state_writer_t();
    state_writer_t(const state_writer_t&) = delete;
    state_writer_t& operator=(const state_writer_t&) = delete;

    // Hands over what `path` is to hold from now on, written with mode 0600;
    // returns at once. A failure to make the text or to write the file is
    // logged on the writer's thread ("cannot store " and the path), and the
    // file stays as it was.
    ticket_t hand_over(const std::string& path, const render_t& render);

    // Waits until `path` holds what hand-over `ticket` gave it, or a later
    // hand-over's content, or its write failed: true. False after `bound`
    // without that; false at once when an earlier wait gave up and the
    // writer has not finished a write since, so that the stores of several
    // files on a disk that hangs cost one bound, not one each.
    bool wait(const std::string& path, ticket_t ticket, std::chrono::milliseconds bound = wait_bound);

    // Hand-overs of `path` not written yet: 0, 1 (waiting, or being
    // written), or 2 (one being written and a later one waiting).
    unsigned under_way(const std::string& path) const;
    // Hand-overs not written yet, of all files.
    unsigned long under_way() const;

    // How long a store the program waits for (at its end, on a Clear) gives
    // the writer: a write of the largest list takes well under a second;
    // a disk that takes longer hangs, and the program must still end.
    static constexpr std::chrono::milliseconds wait_bound{5000};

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
