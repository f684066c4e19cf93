#pragma once
// What a record of root's program (roots_record.h) may still be needed for:
// only what may still allow a give or a restore, or the finish of an action
// cut short, is kept when the person's records are at their bound. Nothing
// here acts on a file: a record is only looked at, and so is what it names.
#include "fileact/roots_record.h"

namespace fileact {

enum class record_use_t {
    // Nothing any more: its restore named its new file at the place, the
    // copy of another user's file root left in the person's folder is gone
    // (or no longer as root left it), or it never allowed anything.
    spent,
    // An action that never ended (a kill, a power cut): only its finish may
    // need it.
    unfinished,
    // Of the person's own file: wherever root left it, it is in their hands
    // (in the Quarantine, restored elsewhere, removed), and without the
    // record they still have it, and Restore To.
    persons,
    // Of another user's file (or root's) that no look can find as root left
    // it: the file system gives no handle (ramfs, CIFS, overlayfs without
    // nfs_export), or the record is of an earlier version, and nothing is at
    // the place root left it, or another file is. It may have been stored
    // in the Quarantine, or removed: nothing tells which.
    unsettled,
    // A restore may still need it: of another user's file (or root's) that
    // only root can put back, whose copy root left is known to be there as
    // root left it, found by its handle or at the place root left it.
    needed,
};

// `persons_folder`: a folder of the person's on the file system where root
// left what it took (their temporary folder), through which that file is
// looked for by its handle; -1 when there is none.
record_use_t use_of(const roots_record_t& record, int persons_folder);

} // namespace fileact
