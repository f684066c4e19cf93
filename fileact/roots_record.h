#pragma once
// What root's program records of an action of its own, in a folder only root
// may write (roots_records.h), before each step that leaves something behind:
// the file it took and from where, whose it was, every private name it chose
// in the file's folder, the new file it made, and a digest of what it put in
// the person's folder. Only this record tells root's program later what it
// may finish, give back or put back for the person; nothing the person's side
// writes (their action records, information files, reports) ever does.
//
// Its text: a line "kavex-file-act record 4", then each field in a fixed
// order as its key, a blank, its length in bytes and a line feed, the bytes
// and a line feed; "aside" and "xattr" once per name. Each file's identity
// is eight numbers: its seven (file_identity.h) and 1 where its birth is the
// file system's own birth time, 0 where it is the time of the last change
// of status. Records of version 1, which end at "done" and have none of the
// fields that follow "made" here, of version 2, without "xattrs-from",
// "handle" and "left", and of version 3, without "left", still read, each
// with where its restore finds the original's attributes; their identities
// are seven numbers, and say nothing of how the birth was taken (taken as
// not the file system's own).
#include <cstdint>
#include <string>
#include <vector>

#include <boost/optional.hpp>

#include "fileact/act_request.h"
#include "fileact/file_handle.h"
#include "fileact/file_identity.h"
#include "fileact/xattr_copy.h"

namespace fileact {

// Where a restore to another owner finds the original's extended
// attributes, its access control lists among them: what its new file gets.
enum class xattrs_source_t {
    // The record holds them all.
    record,
    // The stored file root made holds them all, its access control list's
    // mask cleared by its mode 0600 (a move's copy of version 1).
    stored,
    // The stored file root made holds all but the access control lists,
    // which a record of version 2 dropped with every other attribute past
    // its bound: the list is known only where the stored file holds none.
    stored_but_acl,
    // Nothing says what they were (a backup of version 1, which kept none);
    // the person's own file, which goes back by rename.
    none,
};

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
    // A move or a backup of another user's file, or root's: the judged
    // file's extended attributes but its capabilities (its access control
    // lists among them), what a restore gives its new file.
    std::vector<xattr_t> xattrs;
    xattrs_source_t xattrs_from = xattrs_source_t::none;
    // The file root left in the person's folder (a move's, or a backup),
    // where the file system gives a handle: whether it is still there tells
    // whether a restore may still need the record.
    boost::optional<file_handle_t> handle;
    // Where root left what it took in the person's folder (the move's new
    // name, the backup's), as the command named it: where the file system
    // gives no handle, the file at that place, compared whole with `made`,
    // tells whether a restore may still need the record. Empty for the other
    // kinds, and in records of earlier versions.
    std::string left;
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

// The most extended attributes a record keeps of a file besides its access
// control lists, and the most bytes of their names and values together.
const std::size_t most_xattrs = 64;
const std::size_t most_xattr_bytes = 32 * 1024;
// The most bytes of a record: those attributes, two lists of the largest
// size the system allows, a path and a few names.
const std::size_t most_record_bytes = 256 * 1024;

std::string roots_record_text(const roots_record_t& record);
// Throws std::invalid_argument on anything else.
roots_record_t parse_roots_record(const std::string& text);

} // namespace fileact
