#pragma once
// At start, the file actions an earlier run left under way (their records,
// see action_records.h): an action the program was ended in the middle of,
// or that root's program finished while the program was gone. Each is
// settled from root's report and from a look at the file and at the names
// the action gives files: the step cut off is finished or undone, a file
// moved out of its folder goes into the Quarantine with its record, a
// backup goes into the Quarantine when the action happened and is dropped
// only when the file is still at its path as it was judged, and the journal
// says what became of the file ("<path> - removed while the program was not
// running", "cannot remove <path> - the program was ended before it was
// done", ...). GTK thread, by the one instance, before any action starts
// and before the scratch files are cleared (left_scratch_files.h).
#include <set>
#include <string>

namespace pel_actions {

// Returns the names of the per-user temporary folder that records still
// waiting name: an action whose program run as root is still at work
// (settled at a later start), whose files must stay.
std::set<std::string> settle_left_actions();

} // namespace pel_actions
