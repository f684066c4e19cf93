#pragma once
// The extended attributes of one open file given to another, every one of
// them, through the descriptors: the access control list too, which lives
// in "system.posix_acl_access". Give the mode first: setting the list sets
// the group bits of the mode from it.
namespace fileact {

// Throws act_failure_t (step xattr) when one cannot be read or given; a
// file system without extended attributes has none to give.
void copy_xattrs(int from, int to);

} // namespace fileact
