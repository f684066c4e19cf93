#pragma once
// What root's program of an earlier action left in the file's folder when it
// ended before it was done (a kill, a power cut), finished or undone by the
// program run as root again, on the asking program's next start:
//
//   kavex-file-act finish REPORT PATH IDENTITY MADE NAME...
//
// IDENTITY is the judged file's, as for the other kinds (seven numbers);
// MADE is "none", or the five numbers of the new file the earlier report
// named (DEVICE INODE SIZE MTIME-S MTIME-NS); each NAME is a private name
// (private_name.h) the earlier report told, of PATH's folder. Nothing else
// can be named: no other folder, no name of the person's choosing. And only
// as root's own record of that earlier action has it (roots_records.h): the
// path and the judged file it acted on, the folder it acted in, the new file
// it made, and every name, each one it took itself; a request that differs
// in anything is refused whole. Each name that holds the judged file (it
// was on its way out: the earlier action is finished) or root's own new
// file (never put in place: the earlier action is undone) is unlinked;
// anything else at such a name stays as it is. The file at PATH itself is
// never touched.
//
// A restore to another owner cut short (restore_copy.h) leaves its new file
// at a private name of the place's folder where the file system refuses
// unnamed files: PATH is then the place, IDENTITY the stored entry root
// made (as the restore's request names it), MADE the new file where the
// report named it, and NAME that private name. The name goes while it holds
// root's new file, and the entry stays restorable; where the new file has
// its name at the place already, the record is spent and goes.
#include <string>
#include <vector>

#include <boost/optional.hpp>

#include "fileact/act_names.h"
#include "fileact/asker.h"
#include "fileact/file_identity.h"

namespace fileact {

struct finish_request_t {
    // Where the report goes, as for the other kinds.
    std::string report;
    std::string path;
    file_identity_t judged;
    boost::optional<file_identity_t> made;
    std::vector<std::string> names;
};

// The word of the kind, first on the command line.
extern const char* const finish_word;
// The most names one request takes.
const std::size_t most_finish_names = 8;

// The arguments after the program's name.
std::vector<std::string> finish_args(const finish_request_t& request);
// Throws act_failure_t (step usage).
finish_request_t parse_finish(const std::vector<std::string>& args);

// Unlinks what the request's names hold of the judged file and of root's own
// new file, reached from "/" without following a link, as root's record of
// the action asked by `asker` allows; the judged file found at a name is told
// to `names` (before_aside, then before_unlink) before it goes. Throws
// act_failure_t (unrecorded, interfered, walk, open or remove) and leaves
// what it has not reached yet.
void finish_left(const finish_request_t& request, const asker_t& asker, const act_names_t& names = act_names_t());

} // namespace fileact
