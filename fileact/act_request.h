#pragma once
// What the program that acts on a file as root is asked to do, and its
// command line, made and read by this one code:
//
//   kavex-file-act replace REPORT PATH IDENTITY NEW-CONTENT
//   kavex-file-act remove  REPORT PATH IDENTITY [TO-FOLDER TO-NAME]
//   kavex-file-act move    REPORT PATH IDENTITY TO-FOLDER TO-NAME
//   kavex-file-act give    REPORT PATH IDENTITY UID GID MODE
//
// A remove with a folder and a name first copies the judged file there, as
// the backup of a file the person cannot read. Give hands a file of the
// person's (one restored from the Quarantine) the owner, group and mode it
// had, which only root may give; never a set-user-ID or set-group-ID bit:
// what the person's own file becomes with root's rights is no program of
// root's.
//
// IDENTITY is the judged file's, seven numbers (see file_identity.h):
//
//   DEVICE INODE SIZE MTIME-S MTIME-NS BORN-S BORN-NS
//
// Every path is absolute and reached without following a link.
#include <cstdint>
#include <string>
#include <vector>

#include "fileact/act_names.h"
#include "fileact/asker.h"
#include "fileact/file_identity.h"

namespace fileact {

enum class act_kind_t { replace, remove, move, give };

struct act_request_t {
    act_kind_t kind = act_kind_t::remove;
    // Where the report goes; no file may be there yet.
    std::string report;
    std::string path;
    // The file as it was judged.
    file_identity_t judged;
    // replace: the file that holds the new content.
    std::string content;
    // move: the person's folder and the new name there, not taken yet;
    // remove: where the backup goes, the same way (none when empty).
    std::string to_folder;
    std::string to_name;
    // give: what the file gets.
    uint32_t uid = 0;
    uint32_t gid = 0;
    uint32_t mode = 0;
};

// The arguments after the program's name.
std::vector<std::string> request_args(const act_request_t& request);
// Throws act_failure_t (step usage).
act_request_t parse_request(const std::vector<std::string>& args);

// Does what is asked for `asker` (see asker.h): the new content must be a
// file of theirs, the folder a move puts the file in (or a backup) theirs
// too, and the file that arrives there becomes theirs with mode 0600; every
// name it makes is told to `names` first. Throws act_failure_t. Returns
// what a "done" report names.
file_identity_t perform(const act_request_t& request, const asker_t& asker, const act_names_t& names = act_names_t());

} // namespace fileact
