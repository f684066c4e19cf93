#pragma once
// The extended attributes of one open file given to another through the
// descriptors, so that the other has the first one's and no others: the
// access control list too, which lives in "system.posix_acl_access". A file
// made in a folder with a default list starts with a list of its own, taken
// away here when the first one has none. Give the mode afterwards: setting
// the list sets the group bits of the mode from it.
namespace fileact {

// The attribute that holds a file's capabilities: what a program runs with,
// whoever runs it.
extern const char* const capability_attribute;

// Throws act_failure_t (step xattr) when one cannot be read, given or taken
// away; a file system without extended attributes has none to give. Without
// `capabilities`, the file's capabilities are not among them.
void copy_xattrs(int from, int to, bool capabilities = true);

} // namespace fileact
