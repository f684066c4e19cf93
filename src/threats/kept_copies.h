#pragma once
// Copies of the person's files that the Quarantine could not take when an
// action ended (a full disk, a Quarantine folder they cannot write): the
// backup of a Delete or a Cure, the file a Move took out of its folder. The
// journal says where such a copy is, and it may be the only one left, so it
// is never among the scratch files a start removes (left_scratch_files.h):
// a backup moves into a folder of its own in "kept" of the per-user
// temporary folder, which no sweep lists; a moved file stays in the folder
// of its move, which a sweep leaves while it holds anything. Each stays on
// record in "kept" (kept_copy_record.h) until it is stored, tried again at
// each start, or the person removes it. Where "kept" cannot take the copy
// or its record (no space, a file or another user's folder in its place),
// the copy stays where the action left it, on the action's own record,
// which stays too (copies_waiting): each start tries it again the same way.
// A name where a copy waits that holds something else at a start (a link,
// a folder, a FIFO, another file: the person may have moved the copy away
// for a while) is told, nothing is done through it, and the record that
// names it stays, so that no sweep takes the copy once it is back.
//
// Every folder is opened without following a link and acted in through the
// open folder (own_folder.h): a record whose copy is not a regular file of
// the person's in a folder of the program's own is refused and told at each
// start, and nothing is moved or deleted for it. GTK thread, by the one
// instance.
#include <set>
#include <string>

#include "threats/action_record.h"
#include "threats/kept_copy_record.h"

namespace pel_actions {

// Puts the copy at `path`, a backup of ours in the per-user temporary folder
// or a file in the folder of a move, on record with `entry`, the
// information its Quarantine entry is to have, and with its own look; a
// backup moves into a folder of its own first. Returns where the copy is now, the journal's words for
// it. Nothing it cannot do stops the caller: the copy then stays where it
// is, and the action's record keeps it (copies_waiting).
std::string keep_copy(const std::string& path, const kept_copy_t& entry);

// The names in the per-user temporary folder (its backup, the folder of its
// move) where a copy of the action `record` waits on the action's own
// record: the backup still at its scratch name, or the file moved out still
// in the folder of its move with no record in "kept"; also where that name
// holds something else now, unless the action never took the judged file
// from its path. The record stays while there are any, and so do they.
std::set<std::string> copies_waiting(const action_record_t& record);

// At a start, for the record `name` of an action whose end was told: each
// copy waiting on it goes into the Quarantine, or else into "kept", and the
// journal says where it is now; a name that holds something else is told.
void keep_waiting_copies(const std::string& name, action_record_t& record);

// At an action's end: a backup of `record` whose name holds something else
// now is told (the end's judgement passes it by, and tells of a moved file
// itself).
void tell_held_backup(const action_record_t& record);

// At start, once the actions an earlier run left are settled and before the
// scratch files go: every copy an earlier run kept goes into the Quarantine,
// and the journal says so; one that still cannot is told again where it is.
// A record whose copy is gone (the person removed it) goes with its folder.
void store_kept_copies();

} // namespace pel_actions
