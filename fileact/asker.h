#pragma once
// Who asked for an action that the program run as root does: the owner of
// the folder where the asking program made the report file (the person's
// own temporary folder). What root's program writes into, or moves a file
// into, must be that person's, and a file it moves into their folder
// becomes theirs.
#include <sys/types.h>

namespace fileact {

struct asker_t {
    uid_t uid = 0;
    gid_t gid = 0;
};

} // namespace fileact
