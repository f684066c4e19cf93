#pragma once
// The record of a file action under way, written before its first step and
// removed once what became of the file is told and on disk: a program ended
// in the middle (killed, or gone while root's program still ran) finds at
// its next start what was asked, by whom, and every name the action gives a
// file, each written here before the file has it, so that it can finish or
// undo the step cut off, say what became of the file, put a file moved out
// into the Quarantine and keep or drop the backup, and never delete a file
// whose fate it does not know.
//
// Its text is read back at the next start as outside input: a line
// "kavex-pel action 5", then each field in a fixed order as its key, a
// blank, its length in bytes and a line feed, the bytes and a line feed.
// Any byte may stand in a value (a path may hold line feeds). Records of
// the earlier versions (without the fields marked "2", "3", "4" or "5", and
// with requests that name no owner) still read.
#include <cstdint>
#include <ctime>
#include <string>

#include <boost/optional.hpp>

#include "fileact/act_request.h"
#include "journal/notify_type.h"
#include "threats/file_result.h"

namespace pel_actions {

// What the action's end told, kept until the journal line and the rows are
// on disk, so that an end cut off after it is told tells the same, once.
struct told_t {
    pel::notify::notify_type type = pel::notify::info;
    std::string text;
    std::time_t time = 0;
    // What the rows say of the file now; none when they stay as they were.
    boost::optional<kavex::ipc::action_status_t> status;
};

struct action_record_t {
    // The program run as root acts; otherwise the program itself, as the
    // person.
    bool as_root = false;
    // The result came from the on-access monitor (its rows are not on the
    // scan page).
    bool monitor = false;
    // The result the action was asked on; its report, the threat as it was
    // found, is what the Quarantine keeps with the file (the file moved, the
    // backup).
    pel::file_result_t result;
    // 5: the report the rows that list the threat are told the outcome
    // with, where it is not the result's: empty for an action that changes
    // only their Action (a scan's automatic one), the daemon's answer for
    // the outcome of a cure.
    boost::optional<std::string> rows_report;
    // The file's mode, owner and group as its Quarantine record keeps them.
    uint32_t mode = 0;
    uint32_t uid = 0;
    uint32_t gid = 0;
    // What is done, as root's program is asked it: kind, the reachable path,
    // the judged file, and the report, the new content or the folder and
    // name it is moved to in the per-user temporary folder. The person's own
    // action is told the same way, without report.
    fileact::act_request_t request;
    // The name of the backup copy in the per-user temporary folder; empty
    // when the settings want none.
    std::string backup;
    // The private name the person's own action gives a file in the file's
    // folder: the file on its way out of a remove or of a move across two
    // file systems, a cure's new file and then the original; empty for
    // root's actions, whose report names theirs.
    std::string aside;
    // The new file of the person's own cure (device and inode), recorded
    // right before it gets its private name.
    boost::optional<std::pair<uint64_t, uint64_t>> made;
    // 2: the private name, in the folder it is moved to, of the copy of the
    // person's own move across two file systems, where the copy cannot be
    // written without a name.
    std::string part;
    // 2: the person's own step found the judged file at `aside` and was
    // about to unlink it (or, where the file system cannot rename without
    // replacing, the file itself).
    bool set = false;
    // 2: the name the file moved takes in the Quarantine, recorded before
    // its information file is written.
    std::string quarantine;
    // 2: the text of root's report, kept here before the report goes: the
    // names root's program made, and what it said.
    std::string roots;
    // 2: what the action's end told, once it was told.
    boost::optional<told_t> told;
    // 3: the other names the judged file had when the person looked at it
    // before the action (its link count less one): an action takes away
    // only the name it was asked on, and the file stays at the others.
    uint32_t others = 0;
    // 4: the judged file had file capabilities when the person looked: root
    // gives none to a file whose content came from the person's side.
    bool capabilities = false;
};

// Whether root's program takes the file the action stores (what it moves,
// or the backup it makes before it removes) and keeps its own record of
// that once the action is done: the Quarantine entry of what it took in an
// action done says so, and only such an entry goes back through root.
bool roots_take(const action_record_t& record);

std::string action_record_text(const action_record_t& record);
// Throws std::invalid_argument on anything but the text of a record whose
// names are names of ours (see the patterns below).
action_record_t parse_action_record(const std::string& text);

// Names of the per-user temporary folder and of a file's folder the
// actions use, as their patterns are checked.
bool is_scratch_name(const std::string& name);
bool is_moved_name(const std::string& name);
bool is_aside_name(const std::string& name);

} // namespace pel_actions
