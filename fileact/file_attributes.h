#pragma once
// A new file takes an original's owner, group, mode and extended attributes
// (its access control list among them), through the descriptors. Give them
// after the content: a write by anyone but root takes set-user-ID bits and
// capabilities away.
#include <sys/stat.h>

namespace fileact {

// Throws act_failure_t (owner, mode or xattr). The owner only where the
// process may give it: root always; another user keeps its own.
void give_attributes(int from, const struct stat& original, int to);

} // namespace fileact
