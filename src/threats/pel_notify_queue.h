#pragma once
// The on-access monitor's threat notifications, handled strictly one after
// another: a threat kind for which the monitor's settings name an action is
// dealt with at once; for any other a pop-up asks the user, and the next
// notification waits until it is answered. GTK thread only.
#include <string>

#include <boost/shared_ptr.hpp>
#include <boost/signals2/signal.hpp>

#include "threats/ipc_types.h"
#include "threats/threat_signal_args.h"

namespace pel {

class pel_conf_t;
class warlin_conf_t;

class pel_notify_queue_t {
public:
    struct impl;

private:
    // Declared first: the signal reference below is bound to it.
    boost::shared_ptr<impl> impl_;

public:
    // The actions come from the monitor's settings, `warlin_conf`; what the
    // monitor cannot cure is dealt with by the scanner's, `conf`. Both must
    // outlive the queue.
    pel_notify_queue_t(const pel_conf_t& conf, const warlin_conf_t& warlin_conf);

    // Queues a notification about the regular file at the path as it is
    // now, and lists and journals its threat at once; handled at once when
    // nothing else waits. Whatever is done at its turn is done to that file
    // only. A path that holds no regular file now is journaled and dropped;
    // a file already waiting with the same news (a burst of notifications
    // for one file) is queued and listed once. A notice of a kind that is
    // no threat (clean, or unknown), or whose path holds a zero byte, is
    // refused with a log line. Never throws: failures are logged.
    void add(bool incurable, const std::string& path, const std::string& report, threat_status_struct threat);

    // The user chose an action for every file of a threat kind.
    boost::signals2::signal<void(kavex::ipc::threat_status_t, kavex::ipc::action_t)>& sig_remember;
};

} // namespace pel
