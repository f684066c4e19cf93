#pragma once
// The end of a file action, live when its step comes back and at a start
// for one the program's end cut off: judged once (action_judgement.h), what
// is told written into the action's record before it is told, told (a
// journal line, and the rows when the file's state changed), and the
// record removed only once the journal and the rows that tell it are in
// their files: an end cut off at any moment is told exactly once, by the
// next start. GTK thread only.
#include <string>

#include "threats/act_evidence.h"
#include "threats/action_record.h"

namespace pel_actions {

// Ends the action of the record `name`.
void end_action(const std::string& name, action_record_t& record, const act_evidence_t& evidence);
// At a start, for a record whose end was told and which stayed: told again
// where the journal lacks it, the rows said again, a copy waiting on it
// tried again (kept_copies.h), then the record goes, unless a copy still
// waits on it.
void tell_again(const std::string& name, const action_record_t& record);

} // namespace pel_actions
