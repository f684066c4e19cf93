#pragma once
// A new file takes an original's owner, group, mode and extended attributes
// (its access control list among them), through the descriptors, and none
// it would not have had. Give them after the content: a write by anyone but
// root takes set-user-ID bits and capabilities away.
#include <sys/stat.h>

namespace fileact {

// Whether this process may give a new file the original's owner and group:
// root always, anyone else only their own user and a group they are in.
bool may_give_owner(const struct stat& original);
// Throws act_failure_t (owner, mode or xattr) when the new file could not
// be given all of them, or the system gave it others (a group or a
// set-group-ID bit taken away): nothing then is given to another user's
// name as if it were theirs. Without `privileges`, the new file gets no
// set-user-ID or set-group-ID bit and no file capabilities: root's own
// program gives none to a content the person's side supplied.
void give_attributes(int from, const struct stat& original, int to, bool privileges = true);

// A new file before its first byte: the user's and group's it is to be, mode
// 0600, and nothing its folder gave it (no access control list from a
// default one, no other extended attribute), looked at afterwards. Throws
// act_failure_t (owner, mode or xattr).
void make_private(int fd, uid_t uid, gid_t gid);
// Looks that the open file is the user's and group's with exactly this mode
// (the permission bits), without file capabilities and, unless `acl`,
// without an access control list; throws act_failure_t (owner, mode or
// xattr) otherwise.
void check_given(int fd, uid_t uid, gid_t gid, mode_t mode, bool acl);

// Whether the open file has file capabilities.
bool has_capabilities(int fd);
// Takes the open file's set-user-ID and set-group-ID bits and capabilities
// away, and looks that they are gone; throws act_failure_t (mode or xattr).
void drop_privileges(int fd);

} // namespace fileact
