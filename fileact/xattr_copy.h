#pragma once
// The extended attributes of one open file given to another through the
// descriptors, so that the other has the first one's and no others: the
// access control list too, which lives in "system.posix_acl_access". A file
// made in a folder with a default list starts with a list of its own, taken
// away here when the first one has none. Give the mode afterwards: setting
// the list sets the group bits of the mode from it.
#include <string>
#include <utility>
#include <vector>

namespace fileact {

// The attribute that holds a file's capabilities: what a program runs with,
// whoever runs it.
extern const char* const capability_attribute;
// The attributes that hold a file's access control list, and a folder's
// default one.
extern const char* const acl_attribute;
extern const char* const default_acl_attribute;
bool is_acl(const std::string& name);
// The most bytes one attribute's value has (the kernel's XATTR_SIZE_MAX).
const std::size_t most_xattr_value_bytes = 64 * 1024;

// An extended attribute: its name and its value.
typedef std::pair<std::string, std::string> xattr_t;

// Throws act_failure_t (step xattr) when one cannot be read, given or taken
// away; a file system without extended attributes has none to give. Without
// `capabilities`, the file's capabilities are not among them; without `acl`,
// neither are its access control lists (the file keeps none).
void copy_xattrs(int from, int to, bool capabilities = true, bool acl = true);

// The open file's extended attributes but its capabilities, in the order the
// system lists them: its access control lists always, whatever their size,
// and no more than `most` others, of no more than `most_bytes` of names and
// values together. Throws act_failure_t: unrecordable past those bounds,
// xattr when one cannot be read.
std::vector<xattr_t> xattrs_of(int fd, std::size_t most, std::size_t most_bytes);
// The names of the open file's extended attributes; none on a file system
// without them. Throws act_failure_t (xattr).
std::vector<std::string> xattr_names(int fd);
// Gives the open file these attributes; throws act_failure_t (xattr).
void set_xattrs(int fd, const std::vector<xattr_t>& xattrs);
// Takes every extended attribute of the open file away (what its folder gave
// a new file: an access control list from a default one) and looks that none
// is left; throws act_failure_t (xattr).
void remove_xattrs(int fd);

} // namespace fileact
