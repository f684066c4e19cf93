/*
 * Turns the entries of one parsed report into the agent's statistics records and sends them. Each
 * threat or error entry becomes an ObjectInfoEx with its path, the rest of its report line, the
 * current user and an infection type from get_infection_type. Every record carries one shared
 * treatment: treatment_bit ORed over all entries, plus the bit of the applied action.
 * send_agent_stat sends only in central-protection mode and logs any exception,
 * unknown_virus_exception included.
 */
#include "agent/pel_agent_stat.h"

#include <libintl.h>
#include <syslog.h>

#include <cassert>

#include <boost/format.hpp>

#include "agent/agent.h"
#include "agent/pel_agent.h"
#include "base/values.h"
#include "log/pel_log.h"

namespace kavex {
namespace relvo {
namespace KxInfectionType {

unsigned get_infection_type(const kavex::parser::entry_t& entry) {
    using namespace kavex::parser;
    // Error entries get 0 before the switch, so only threat entries need a known kind.
    if (entry.global_type == global_error)
        return 0;
    // get_vir_info_list passes only threat or error entries, so the assertion holds on that path.
    assert(entry.global_type == global_threat);
    switch (entry.type) {
    case entry_probably_infected:
        return 4;
    case entry_modification:
        return 2;
    // Infected and immunized entries share one infection type.
    case entry_infected:
    case entry_immunized:
        return 1;
    case entry_adware:
        return 5;
    case entry_dialer:
        return 6;
    case entry_joke:
        return 7;
    case entry_riskware:
        return 8;
    case entry_hacktool:
        return 9;
    default:
        throw unknown_virus_exception();
    }
}

} // namespace KxInfectionType
} // namespace relvo
} // namespace kavex

namespace pel {

namespace {

// The agent's treatment bit of a report line or an action.
unsigned treatment_bit(kavex::parser::entry_type type) {
    using namespace kavex::parser;
    // Entry types without a case, threat kinds among them, add nothing; the three read-side errors
    // share one bit, 0x20.
    switch (type) {
    case entry_write_error:
        return 0x40;
    case entry_read_error:
    case entry_open_error:
    case entry_read_link_error:
        return 0x20;
    case entry_no_memory:
        return 0x10000;
    case entry_crc_error:
        return 0x2000;
    case entry_decompression_error:
        return 0x80;
    case entry_password_protected:
        return 0x100;
    case entry_archive:
        return 0x1000;
    case entry_cured:
        return 0x8;
    case entry_removed:
        return 0x200;
    case entry_moved:
        return 0x400;
    case entry_ignored:
        return 0x4000000;
    default:
        return 0;
    }
}

// The action the caller applied: the bit of the report line of the same
// type, "ignored" included (threats the user discarded unprocessed).
unsigned action_bit(kavex::parser::entry_type action) {
    using namespace kavex::parser;
    // Only these four actions count; any other action adds 0, and an action equal to a report
    // line's type gives a bit that the OR already holds.
    switch (action) {
    case entry_cured:
    case entry_removed:
    case entry_moved:
    case entry_ignored:
        return treatment_bit(action);
    default:
        return 0;
    }
}

} // namespace

namespace agent_stat {

// A report with an entry_crc_error and an entry_archive line gives 0x2000 | 0x1000 = 0x3000; an
// empty report gives 0.
unsigned get_treatment(const std::vector<kavex::parser::entry_t>& entries) {
    unsigned treatment = 0;
    for (const auto& entry : entries)
        treatment |= treatment_bit(entry.type);
    return treatment;
}

kavex::relvo::ObjectInfoEx make_object_info(const kavex::parser::entry_t& entry, unsigned treatment) {
    const unsigned infection_type = kavex::relvo::KxInfectionType::get_infection_type(entry);
    // The object type is always 0, and the user comes from values::user(), not from the entry.
    const kavex::relvo::ObjectInfoEx info(entry.path, 0, values::user(), entry.rest, infection_type, treatment);
    PEL_LOG(LOG_DEBUG, "send to agent: statistics: objectname:"
                           << info.object_name << ", object_type:" << info.object_type
                           << ", infection_name:" << info.infection_name << ", infection_type:" << info.infection_type
                           << ", treatment:" << info.treatment);
    return info;
}

std::vector<kavex::relvo::ObjectInfoEx> get_vir_info_list(const std::vector<kavex::parser::entry_t>& entries,
                                                          const kavex::parser::entry_type& action) {
    std::vector<kavex::relvo::ObjectInfoEx> list;
    if (entries.empty())
        return list;
    // Lines of entry_read_error and entry_cured with action entry_moved give 0x20 | 0x8 | 0x400 =
    // 0x428 on every record.
    const unsigned treatment = get_treatment(entries) | action_bit(action);
    // Entries of any other global type still add to the treatment but get no record.
    for (const auto& entry : entries)
        if (entry.global_type == kavex::parser::global_threat || entry.global_type == kavex::parser::global_error)
            list.push_back(make_object_info(entry, treatment));
    return list;
}

} // namespace agent_stat

void send_agent_stat(pel_agent_t& agent, bool from_monitor, const std::vector<kavex::parser::entry_t>& entries,
                     const kavex::parser::entry_type& action) {
    // Outside central-protection mode, or for an empty report, nothing is computed or sent.
    if (!agent.get_es_mode() || entries.empty())
        return;
    try {
        const std::vector<kavex::relvo::ObjectInfoEx> list = agent_stat::get_vir_info_list(entries, action);
        // from_monitor picks the monitor's application identity, otherwise the scanner's.
        if (!list.empty())
            agent.send_stat(from_monitor ? pel_agent::warlin_app_id() : pel_agent::scanner_app_id(), list);
    } catch (const std::exception& e) {
        // Catches conversion failures such as unknown_virus_exception as well as send errors, so
        // callers never see an exception.
        PEL_LOG(LOG_WARNING, boost::format(gettext("cannot send %s statistics - %s")) %
                                 (from_monitor ? "Warlin" : "Scanner") % e.what());
    }
}

void send_agent_stat(bool from_monitor, const std::vector<kavex::parser::entry_t>& entries,
                     const kavex::parser::entry_type& action) {
    try {
        send_agent_stat(agent(), from_monitor, entries, action);
    } catch (const std::exception& e) {
        // Only reaching the program's client can fail here.
        PEL_LOG(LOG_WARNING, boost::format(gettext("cannot send %s statistics - %s")) %
                                 (from_monitor ? "Warlin" : "Scanner") % e.what());
    }
}

} // namespace pel
