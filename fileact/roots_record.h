#pragma once
// What root's program records of an action of its own, in a folder only root
// may write (roots_records.h), before each step that leaves something behind:
// the file it took and from where, whose it was, every private name it chose
// in the file's folder, the new file it made, and a digest of what it put in
// the person's folder. Only this record tells root's program later what it
// may finish, give back or put back for the person; nothing the person's side
// writes (their action records, information files, reports) ever does.
//
// Its text: a line "kavex-file-act record 2", then each field in a fixed
// order as its key, a blank, its length in bytes and a line feed, the bytes
// and a line feed; "aside" and "xattr" once per name. Records of version 1,
// which end at "done" and have none of the fields that follow "made" here,
// still read.
#include <cstdint>
#include <string>
#include <vector>

#include <boost/optional.hpp>

#include "fileact/act_request.h"
#include "fileact/file_identity.h"
#include "fileact/xattr_copy.h"

namespace fileact {

struct roots_record_t {
    act_kind_t kind = act_kind_t::remove;
    // Who asked.
    uint32_t asker = 0;
    // The judged file's path as the command named it, and its folder as root
    // reached it (device and inode).
    std::string path;
    uint64_t folder_device = 0;
    uint64_t folder_inode = 0;
    file_identity_t judged;
    // The judged file's owner, group and mode (the permission bits) as root
    // found it, and whether it had file capabilities.
    uint32_t uid = 0;
    uint32_t gid = 0;
    uint32_t mode = 0;
    bool capabilities = false;
    // A move's file or a remove's backup: the SHA-256 of the content put in
    // the person's folder, lower-case hexadecimal; empty otherwise.
    std::string digest;
    // Each private name root chose in the file's folder, recorded before it
    // was taken.
    std::vector<std::string> asides;
    // Root's new file: a cure's, or the copy a move or a backup made in the
    // person's folder, the only file a restore to another owner copies from.
    boost::optional<file_identity_t> made;
    // A move or a backup: the judged file's extended attributes but its
    // capabilities (its access control list among them), what a restore
    // gives its new file; none where they did not fit in a record.
    std::vector<xattr_t> xattrs;
    // A restore under way to another owner: the new file it makes at the
    // place (as made, then whole once it is about to be named), and the
    // private name there it is written under where the file system cannot
    // make a file without a name; each recorded before it is made.
    boost::optional<file_identity_t> placing;
    std::string placing_name;
    // The action ended as asked: what is left of the record is what a later
    // give or restore needs.
    bool done = false;
};

// The most extended attributes a record keeps of a file, and the most bytes
// of names and values together.
const std::size_t most_xattrs = 64;
const std::size_t most_xattr_bytes = 32 * 1024;

std::string roots_record_text(const roots_record_t& record);
// Throws std::invalid_argument on anything else.
roots_record_t parse_roots_record(const std::string& text);

} // namespace fileact
