#pragma once
// The pop-up that asks what to do with a file the on-access monitor found a
// threat in: cure (when the monitor can), move into the quarantine, delete
// or leave it, optionally for every file of that threat kind from now on.
// Shown at once on construction; releasing the object closes the window.
// Closing the window moves the file into the quarantine. GTK thread only.
#include <string>

#include <boost/shared_ptr.hpp>
#include <boost/signals2/signal.hpp>

#include "threats/file_identity.h"
#include "threats/ipc_types.h"
#include "threats/threat_signal_args.h"

namespace pel {

class pel_notify_t {
public:
    struct impl;

private:
    // Declared first: the signal references below are bound to it.
    boost::shared_ptr<impl> impl_;

public:
    // What is chosen is done to `judged` only, the file the threat was found
    // in, whatever is at the path by then. Throws pel_error_t when the form
    // cannot be loaded.
    pel_notify_t(bool incurable, const std::string& path, const std::string& report, threat_status_struct threat,
                 const file_identity_t& judged);

    // The chosen action was applied; the owner releases the dialog.
    boost::signals2::signal<void()>& sig_done;
    // The user asked for the choice to hold for every file of this kind.
    boost::signals2::signal<void(kavex::ipc::threat_status_t, kavex::ipc::action_t)>& sig_remember;
};

} // namespace pel
