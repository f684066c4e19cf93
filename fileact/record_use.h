#pragma once
// What a record of root's program (roots_record.h) may still be needed for:
// only what may still allow a give or a restore, or the finish of an action
// cut short, is kept when the person's records are at their bound.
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
    // Of the person's own file, where what root left is not known to be
    // there (no handle: a record of an earlier version, a file system
    // without them; or gone, as the file may go on as a copy of it): without
    // it the person still has their file, and Restore To.
    unsure,
    // A give or a restore may still need it: of another user's file (or
    // root's) that only root can put back, unless it is known to be gone;
    // of the person's own file that is known to be there.
    needed,
};

// `persons_folder`: a folder of the person's on the file system where root
// left what it took (their temporary folder), through which that file is
// looked for by its handle; -1 when there is none.
record_use_t use_of(const roots_record_t& record, int persons_folder);

} // namespace fileact
