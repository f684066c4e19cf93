#pragma once
// Words for the monitor's numbers: action statuses and threat kinds to their
// English terms (shown through the term translator), report phrases to
// statuses, configuration words to actions, and the configuration key that
// holds the action for each threat kind.
#include <string>

#include "threats/ipc_types.h"

namespace pel {
class pel_conf_t;
class warlin_conf_t;
} // namespace pel

namespace pel_ipc_utils {

// "nothing", "error", ... "restored". Throws pel::pel_error_t
// "unknown action status:<n>" outside 0 to 9.
std::string get_action_status_name_from_action_status(kavex::ipc::action_status_t status);

// The status a report phrase such as "-eradicated!" stands for; "-" and "!"
// are dropped, blanks trimmed, case ignored. An unknown phrase is logged and
// counts as an error.
kavex::ipc::action_status_t get_action_status_from_report_action_description(const std::string& text);

// "pass", "report", "move", "truncate", "cure". Throws pel::pel_error_t
// "unknown ipc action:<n>" outside 0 to 4.
std::string get_action_config_name_from_ipc_action_type(kavex::ipc::action_t action);

// "clean", "infected", ... "archive". Throws pel::pel_error_t
// "unknown threat type:<n>" outside 0 to 10.
std::string get_threat_name(kavex::ipc::threat_status_t threat);

// The threat kind whose name is `name` exactly (case matters). Throws
// pel::pel_error_t "unknown threat name:<name>" for any other text.
kavex::ipc::threat_status_t get_threat_type(const std::string& name);

// The word the main configuration holds for the threat kind, unchanged. A
// kind without a key (clean, or outside 1 to 10) is logged as
// "unknown virus type:'<n>'" and throws pel::pel_error_t with that text.
std::string get_action_name_for_virus_type_from_config(const pel::pel_conf_t& conf, kavex::ipc::threat_status_t threat);
// That word as an action (get_ipc_action_from_action_name).
kavex::ipc::action_t get_ipc_action_for_virus_type_from_config(const pel::pel_conf_t& conf,
                                                               kavex::ipc::threat_status_t threat);

// The same two for the monitor's configuration.
std::string get_action_name_for_virus_type_from_warlin_config(const pel::warlin_conf_t& conf,
                                                              kavex::ipc::threat_status_t threat);
kavex::ipc::action_t get_ipc_action_for_virus_type_from_warlin_config(const pel::warlin_conf_t& conf,
                                                                      kavex::ipc::threat_status_t threat);

} // namespace pel_ipc_utils

// The action a configuration word stands for, in any case: "report" and
// "pass" leave the file alone (0), "move" and "quarantine" move it (2),
// "delete", "truncate" and "remove" remove it (3), "cure" cures it (4). Any
// other word throws pel::pel_error_t "unknown action name:<word>".
kavex::ipc::action_t get_ipc_action_from_action_name(const std::string& word);
