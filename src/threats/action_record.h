#pragma once
// The record of a file action under way, written before its first step and
// removed once its outcome has been read and journaled: a program ended in
// the middle (killed, or gone while root's program still ran) finds at its
// next start what was asked, by whom, and every name the action gives a
// file, so that it can say what became of the file, put a file root moved
// out into the Quarantine and keep or drop the backup, and never delete a
// file whose fate it does not know.
//
// Its text is read back at the next start as outside input: a line
// "kavex-pel action 1", then each field in a fixed order as its key, a
// blank, its length in bytes and a line feed, the bytes and a line feed.
// Any byte may stand in a value (a path may hold line feeds).
#include <cstdint>
#include <string>

#include <boost/optional.hpp>

#include "fileact/act_request.h"
#include "threats/file_result.h"

namespace pel_actions {

struct action_record_t {
    // The program run as root acts; otherwise the program itself, as the
    // person.
    bool as_root = false;
    // The result came from the on-access monitor (its rows are not on the
    // scan page).
    bool monitor = false;
    // The result the action was asked on.
    pel::file_result_t result;
    // The file's mode, owner and group as its Quarantine record keeps them.
    uint32_t mode = 0;
    uint32_t uid = 0;
    uint32_t gid = 0;
    // What is done, as root's program is asked it: kind, the reachable path,
    // the judged file, and the report, the new content or the name it is
    // moved to in the per-user temporary folder. The person's own action is
    // told the same way, without report.
    fileact::act_request_t request;
    // The name of the backup copy in the per-user temporary folder; empty
    // when the settings want none.
    std::string backup;
    // The private name the person's own remove or cure gives a file in the
    // file's folder; empty for root's actions and for a move.
    std::string aside;
    // The new file of the person's own cure (device and inode), recorded
    // right before it gets its private name.
    boost::optional<std::pair<uint64_t, uint64_t>> made;
};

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
