#pragma once
// What root's program records of an action of its own, in a folder only root
// may write (roots_records.h), before each step that leaves something behind:
// the file it took and from where, whose it was, every private name it chose
// in the file's folder, the new file it made, and a digest of what it put in
// the person's folder. Only this record tells root's program later what it
// may finish, give back or put back for the person; nothing the person's side
// writes (their action records, information files, reports) ever does.
//
// Its text: a line "kavex-file-act record 1", then each field in a fixed
// order as its key, a blank, its length in bytes and a line feed, the bytes
// and a line feed; "aside" once per name.
#include <cstdint>
#include <string>
#include <vector>

#include <boost/optional.hpp>

#include "fileact/act_request.h"
#include "fileact/file_identity.h"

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
    // Root's new file: a cure's, or the copy a move or a backup made.
    boost::optional<file_identity_t> made;
    // The action ended as asked: what is left of the record is what a later
    // give or restore needs.
    bool done = false;
};

std::string roots_record_text(const roots_record_t& record);
// Throws std::invalid_argument on anything else.
roots_record_t parse_roots_record(const std::string& text);

} // namespace fileact
