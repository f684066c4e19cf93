#pragma once
// Statistics of the threats that were dealt with (or discarded unprocessed),
// reported to the central-protection agent.
#include <exception>
#include <vector>

#include "ipc/kx_stat_records.h"
#include "kavexdc/parser/entry.h"

namespace pel {

class pel_agent_t;

// In central-protection mode, sends the threats and errors of one object's
// parsed report, dealt with by action (25 cured, 26 removed, 27 moved, 28
// ignored), under the monitor's identity when from_monitor is set, else the
// scanner's. At most one message; failures are logged, never thrown.
void send_agent_stat(bool from_monitor, const std::vector<kavex::parser::entry_t>& entries,
                     const kavex::parser::entry_type& action);
// The same through a given client instead of the program's one.
void send_agent_stat(pel_agent_t& agent, bool from_monitor, const std::vector<kavex::parser::entry_t>& entries,
                     const kavex::parser::entry_type& action);

namespace agent_stat {

// One record per threat or error entry, in report order, all with the
// treatment of the whole report and the action. Throws
// kavex::relvo::KxInfectionType::unknown_virus_exception for a threat entry
// of no known kind.
std::vector<kavex::relvo::ObjectInfoEx> get_vir_info_list(const std::vector<kavex::parser::entry_t>& entries,
                                                          const kavex::parser::entry_type& action);
// The treatment bits of the report lines alone.
unsigned get_treatment(const std::vector<kavex::parser::entry_t>& entries);
kavex::relvo::ObjectInfoEx make_object_info(const kavex::parser::entry_t& entry, unsigned treatment);

} // namespace agent_stat

} // namespace pel

namespace kavex {
namespace relvo {
namespace KxInfectionType {

class unknown_virus_exception : public std::exception {};

// The agent's infection type of a threat entry (0 for an error entry).
unsigned get_infection_type(const kavex::parser::entry_t& entry);

} // namespace KxInfectionType
} // namespace relvo
} // namespace kavex
