#pragma once
// Another user's file (or root's) that root's program takes for the person
// arrives in the per-user temporary folder still its owner's, with mode
// 0600: the person cannot read it, so it goes on into the Quarantine only
// by a rename, and so only where the Quarantine lies on the file system of
// that folder. Elsewhere a Move of such a file, or a Delete whose backup
// root would make, could never store what root took: it is refused before
// root is asked, and the file stays at its place.
#include <string>

namespace pel_actions {

// Whether the Quarantine's folder (its link followed, or the nearest folder
// above it that is there) is known to lie on another file system than the
// per-user temporary folder. False when either cannot be looked at: the
// action's end then says what became of the file.
bool quarantine_apart_from_tmp();
// Why such a file is not moved (`backup` false) or not removed with a
// backup, for the journal's "cannot ... <path> - <why>".
std::string others_file_apart(bool backup);

} // namespace pel_actions
