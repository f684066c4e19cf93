#pragma once
// Acting on a file the on-access monitor told us about. Only a regular file
// at the path itself is acted on: a link put in its place, a fifo, a device
// or a file that has gone is left alone, and the journal says why. GTK
// thread only.
#include <string>

#include <boost/optional.hpp>

#include "threats/file_identity.h"
#include "threats/ipc_types.h"

namespace pel {

// The identity of such a file at the path; none, and why journaled, when
// there is none.
boost::optional<file_identity_t> notified_file(const std::string& path);
// Whether the path is such a file; journals why not.
bool notified_file_usable(const std::string& path);

// Moves, removes or cures the file through the file actions as a result of
// the monitor, stamped with the current time; pass and report leave it, and
// pass says so on the Results page, in the threat's row. Each acts only on
// the `judged` file, the one the monitor told of: another file at the path
// is left alone, and the journal says so.
void apply_monitor_action(kavex::ipc::action_t action, const std::string& path, const std::string& report,
                          const file_identity_t& judged);

} // namespace pel
