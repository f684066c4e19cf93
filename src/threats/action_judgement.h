#pragma once
// The one judgement of what became of the file of an action, made the same
// way when its step comes back while the program runs and at the next
// start for an action the program's end cut off: from what the step said
// (the person's own step in this process, root's report kept in the
// record), the action's record, and a look at the file's path and at every
// name the action gave a file. Nothing else decides.
//
// "Removed", "moved", "cured" are said only where the step is proven: the
// person's own step came back done; root's report says done and the
// person's look agrees; the judged file was found at the private name it
// was set aside under (and is unlinked now, or was about to be, as the
// record says). Another file at the path, or none, proves nothing: a file
// is not removed because something else is where it was.
//
// On its way it finishes what the person may finish (the judged file left
// at a private name goes, a file moved out goes into the Quarantine),
// undoes what must not stand (something else taken from the path goes
// back, a copy that is not whole goes), recording in the record first what
// it is about to do, keeps the backup where the action happened or the
// file is no longer as it was judged, and drops it only where the judged
// file is at its path as it was. What the person cannot remove (a name
// root's program left in another user's folder) is said by name. GTK
// thread only.
#include <string>

#include "threats/act_evidence.h"
#include "threats/action_record.h"

namespace pel_actions {

// What to tell of the action; `record` may be rewritten under its name
// `record_name` on the way (names about to be made, the judged file about to
// go). A told_t with no text tells nothing (the person cancelled).
told_t judge_action(action_record_t& record, const std::string& record_name, const act_evidence_t& evidence);

} // namespace pel_actions
