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
// each start, or the person removes it. GTK thread, by the one instance.
#include <string>

#include "threats/kept_copy_record.h"

namespace pel_actions {

// The folder of the records and of the backups kept.
std::string kept_dir();

// Puts the copy at `path`, a backup of ours in the per-user temporary folder
// or a file in the folder of a move, on record with `entry`, the
// information its Quarantine entry is to have; a backup moves into a folder
// of its own first. Returns where the copy is now, the journal's words for
// it. Nothing it cannot do stops the caller: the copy then stays where it
// is, and a backup at least leaves the sweep's reach.
std::string keep_copy(const std::string& path, const kept_copy_t& entry);

// At start, once the actions an earlier run left are settled and before the
// scratch files go: every copy an earlier run kept goes into the Quarantine,
// and the journal says so; one that still cannot is told again where it is.
// A record whose copy is gone (the person removed it) goes with its folder.
void store_kept_copies();

} // namespace pel_actions
