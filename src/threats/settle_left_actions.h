#pragma once
// At start, the file actions an earlier run left under way (their records,
// see action_records.h): an action the program was ended in the middle of,
// or that root's program finished while the program was gone, or whose end
// was told but not yet kept on disk. Each is ended as a live one is
// (action_end.h): judged from root's report (kept in the record before the
// report goes) and from a look at the file and at the names the action gave
// files, and told once. GTK thread, by the one instance, before any action
// starts and before the scratch files are cleared (left_scratch_files.h).
#include <set>
#include <string>

namespace pel_actions {

struct left_actions_t {
    // The names of the per-user temporary folder that records still
    // waiting name: an action whose program run as root is still at work
    // (settled at a later start), whose files must stay; a copy that
    // neither the Quarantine nor "kept" could take, also where its name
    // holds something else for now (kept_copies.h).
    std::set<std::string> waiting;
    // A record could not be read, or the folder of the records is refused
    // (a link): nothing a record may name can be told from leftovers, so no
    // scratch file may go.
    bool unreadable = false;
};

left_actions_t settle_left_actions();

} // namespace pel_actions
