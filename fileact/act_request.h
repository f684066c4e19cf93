#pragma once
// What the program that acts on a file as root is asked to do, and its
// command line, made and read by this one code:
//
//   kavex-file-act replace REPORT PATH IDENTITY OWNER NEW-CONTENT
//   kavex-file-act remove  REPORT PATH IDENTITY OWNER [TO-FOLDER TO-NAME]
//   kavex-file-act move    REPORT PATH IDENTITY OWNER TO-FOLDER TO-NAME
//   kavex-file-act give    REPORT PATH IDENTITY UID GID MODE
//   kavex-file-act restore REPORT PATH IDENTITY TO-FOLDER TO-NAME UID GID MODE
//
// A remove with a folder and a name first copies the judged file there, as
// its backup: root's own record of that copy is what lets it go back to its
// place later. What root moves or copies
// into the person's folder is theirs only when the judged file was; another
// user's file stays that user's there, unreadable to the person (see
// perform). Give hands the person's own file at the place root took it from
// the group and mode it had (never another owner: whoever made the file may
// hold it open), and restore puts a file root took back there (PATH is then
// the file in the person's folder, TO-FOLDER and TO-NAME its place), another
// owner's as a new file of root's own making (restore_copy.h), both only as
// root's own record of taking it allows (roots_records.h), once; never a
// set-user-ID or set-group-ID bit nor file capabilities: the content went
// through the person's hands.
//
// IDENTITY is the judged file's, seven numbers (see file_identity.h):
//
//   DEVICE INODE SIZE MTIME-S MTIME-NS BORN-S BORN-NS
//
// OWNER is the judged file's user and group as the person saw them, two
// numbers: root acts only on a file of that owner, so that whoever is asked
// for root's password is told whose file it is.
//
// Every path is absolute and reached without following a link.
#include <cstdint>
#include <string>
#include <vector>

#include <boost/optional.hpp>

#include "fileact/act_names.h"
#include "fileact/asker.h"
#include "fileact/file_identity.h"

namespace fileact {

enum class act_kind_t { replace, remove, move, give, restore };

// A file's user and group.
struct file_owner_t {
    uint32_t uid = 0;
    uint32_t gid = 0;

    bool operator==(const file_owner_t& o) const { return uid == o.uid && gid == o.gid; }
    bool operator!=(const file_owner_t& o) const { return !(*this == o); }
};

struct act_request_t {
    act_kind_t kind = act_kind_t::remove;
    // Where the report goes; no file may be there yet.
    std::string report;
    std::string path;
    // The file as it was judged.
    file_identity_t judged;
    // replace, remove, move: the judged file's owner; none in a request
    // read from an earlier version's record, which never runs again.
    boost::optional<file_owner_t> owner;
    // replace: the file that holds the new content.
    std::string content;
    // move: the person's folder and the new name there, not taken yet;
    // remove: where the backup goes, the same way (none when empty);
    // restore: the file's place.
    std::string to_folder;
    std::string to_name;
    // give, restore: what the file gets.
    uint32_t uid = 0;
    uint32_t gid = 0;
    uint32_t mode = 0;
};

// The word of a kind ("replace", "remove", ...), and the kind of a word.
const char* act_kind_word(act_kind_t kind);
boost::optional<act_kind_t> act_kind_of_word(const std::string& word);

// The arguments after the program's name.
std::vector<std::string> request_args(const act_request_t& request);
// Throws act_failure_t (step usage).
act_request_t parse_request(const std::vector<std::string>& args);
// The same without OWNER, as an earlier version wrote replace, remove and
// move (give and restore never have one).
act_request_t parse_request_without_owner(const std::vector<std::string>& args);

// Does what is asked for `asker` (see asker.h), on root's own record of it
// (roots_records.h): the judged file must have the owner the request names;
// the new content must be a file of the person's; the folder a move puts the
// file in (or a backup) theirs too, and what arrives there is theirs with
// mode 0600 when the judged file was, and otherwise stays its owner's with
// mode 0600 from its first byte, a copy whole before it is named; a give or
// a restore happens only where root's record of taking that content from
// there says the owner, group and mode asked for. Every name it makes is
// told to `names` first. Throws act_failure_t. Returns what a "done" report names.
file_identity_t perform(const act_request_t& request, const asker_t& asker, const act_names_t& names = act_names_t());

} // namespace fileact
