#pragma once
// src/journal: the journal model and its records, without GTK.
// Uses log, base, desktop, conf and sockets; nothing above.
//
// The program's journal of user-visible events. Records are added from any
// thread, stamped with the time of the call, and appended on the GTK thread,
// where the two signals announce them; the list, times included, is kept in
// the per-user file ".journal", written a couple of seconds after each
// appended record (through the job queue, however many come meanwhile), and
// at once by store() and clear(); written on the thread of the writer of the
// state files (base/state_writer.h), from a snapshot.
#include <ctime>
#include <string>
#include <vector>

#include <boost/function.hpp>
#include <boost/shared_ptr.hpp>
#include <boost/signals2/signal.hpp>

#include "journal/journal_message.h"
#include "journal/notify_type.h"

namespace pel {

class journal_t {
public:
    struct impl;
    typedef boost::signals2::signal<void(notify::notify_type)> type_signal_t;
    typedef boost::signals2::signal<void(const message_t&)> message_signal_t;

    // Reads the records kept in `path`. A missing file gives an empty
    // journal; a damaged one keeps what was read before the damage, without
    // a word (the journal is where such words would go), and is replaced at
    // the next store. `now` stamps each record; it is called on the thread
    // that adds the record.
    explicit journal_t(
        const std::string& path, const boost::function<std::time_t()>& now = [] { return std::time(nullptr); });

    // Any thread. Returns at once: the record is appended, and announced,
    // later on the GTK thread through the job queue, also when the caller is
    // the GTK thread itself.
    void mess(const notify::notify_type& type, const std::string& component, const std::string& text);
    // The same with the time the event was first told: an event told again
    // after the program's end cut off its keeping keeps its first time.
    void mess_at(const notify::notify_type& type, const std::string& component, const std::string& text,
                 std::time_t time);
    // GTK thread only. Whether a record of exactly these holds the journal,
    // appended or still on its way.
    bool holds(const notify::notify_type& type, const std::string& component, const std::string& text,
               std::time_t time) const;
    // GTK thread only. Appends now, announcing them, the records whose jobs
    // have not run: a store that follows keeps them.
    void deliver_pending();

    // The thread that ends the program, the job queue turning no more:
    // appends at once, stamped with the time of the call, after the records
    // still on their way (keep_pending_at_exit), announcing nothing, so that
    // the store that follows keeps it.
    void mess_at_exit(const notify::notify_type& type, const std::string& component, const std::string& text);
    // The thread that ends the program: the records of mess() calls whose
    // jobs have not run (the queue may be held by a dialog's loop) are
    // appended now, in order, announcing nothing.
    void keep_pending_at_exit();

    // GTK thread only. The records, oldest first.
    std::vector<message_t> get_messages() const;
    // GTK thread only. Replaces the file with the records now held, after
    // any write of it still under way, and waits for it (a while at most);
    // a file that cannot be written is logged, told (state_file_failures.h)
    // and tried again until it is.
    void store();
    // GTK thread only. Forgets every record and stores the empty list. No
    // signal is raised.
    void clear();

private:
    boost::shared_ptr<impl> impl_;

public:
    // Raised on the GTK thread for every appended record, in this order.
    type_signal_t& on_new_type;
    message_signal_t& on_new_message;
};

// The program's journal, on the per-user ".journal", made on first use.
journal_t* journal();

} // namespace pel
