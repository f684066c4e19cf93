#pragma once
// The records of the file actions under way (see action_record.h), one file
// each in the folder "actions" of the per-user temporary folder, written to
// a private name of the folder, synced and renamed into place, so that a
// record is either whole or not there. Both folders are opened without
// following a link (own_folder.h): a link at either name is refused, told
// once, and nothing is read, written or removed through it.
#include <string>
#include <vector>

#include <boost/optional.hpp>

#include "fileact/act_request.h"
#include "quarantine/qu_file.h"
#include "threats/action_record.h"
#include "threats/file_result.h"

namespace pel_actions {

// The record of an action on the file of `result`, whose Quarantine record
// is `qu`: with a new backup name when the settings want a backup, and with
// a new private name for the person's own remove and cure. `rows_report`:
// what the rows are told the outcome with, where it is not the result's
// report (see action_record_t).
action_record_t new_action_record(const pel::file_result_t& result, bool monitor, const pel::qu_file_t& qu,
                                  bool as_root, const fileact::act_request_t& request,
                                  const boost::optional<std::string>& rows_report = boost::none);
// Where the record's backup waits; empty when it has none.
std::string backup_path(const action_record_t& record);

// The folder of the records.
std::string actions_dir();
// Writes a new record and returns its name; throws pel_error_t
// ("cannot write <path>: <reason>").
std::string write_new_action(const action_record_t& record);
// The same before an action's first step: an action that cannot be
// recorded does not happen, and says so as `refusal` ("cannot remove").
std::string record_new_action(const action_record_t& record, const char* refusal);
// Writes the record anew under its name; throws pel_error_t.
void rewrite_action(const std::string& name, const action_record_t& record);
// The action's outcome was read and told: its record goes, and the folder
// with the last one.
void remove_action(const std::string& name);
// The names of the records the folder holds. What a write cut short left
// beside them, under the name the writer gives its file, goes; nothing
// else. None when the folder, or the per-user temporary folder, is there
// but refused (a link, or no folder of the person's; told once).
boost::optional<std::vector<std::string>> left_actions();
// Throws std::invalid_argument for a file that holds no record.
action_record_t read_action(const std::string& name);

} // namespace pel_actions
