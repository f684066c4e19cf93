/*
 * Turns the monitor's numbers into words and words into numbers, using fixed name arrays indexed
 * by the number after a range check. Report phrases are reduced to a bare lowercase phrase before
 * they are matched to a status. For each threat kind, key_of picks a slot, and that slot indexes
 * one of two parallel arrays of configuration members: one for the main configuration, one for the
 * monitor's. The word read from that member becomes an action through
 * get_ipc_action_from_action_name, which sits outside the namespace.
 */
#include "threats/pel_ipc_utils.h"

#include <syslog.h>

#include <boost/algorithm/string/case_conv.hpp>
#include <boost/algorithm/string/trim.hpp>

#include "base/pel_error.h"
#include "conf/pel_conf.h"
#include "monitor/warlin_conf.h"
#include "log/pel_log.h"

namespace pel_ipc_utils {

using namespace kavex::ipc;

namespace {

// Each array is indexed by the enum value itself, so entry n is the name returned for value n; the
// range checks below read them only up to the matching *_max.
const char* const action_status_names[] = {"nothing", "error",   "incurable", "postponed", "ignored",
                                           "moved",   "removed", "cured",     "curing",    "restored"};
const char* const action_names[] = {"pass", "report", "move", "truncate", "cure"};
const char* const threat_names[] = {"clean",  "infected", "incurable", "modification", "suspicious", "adware",
                                    "dialer", "joke",     "riskware",  "hacktool",     "archive"};

// The action keys of a configuration. Modifications and archives take the
// incurable files' action.
enum action_key_t {
    // These values index main_keys and warlin_keys, whose entries must follow this order; key_none
    // is both the "no key" result and the length (8) of both arrays.
    key_infected,
    key_incurable,
    key_suspicious,
    key_adware,
    key_dialers,
    key_jokes,
    key_riskware,
    key_hacktools,
    key_none,
};

// Several kinds share a key: threat_archive gives key_incurable, so an archive takes
// ScannerIncurableFiles or IncurableFiles. Clean and any unlisted value fall to key_none.
action_key_t key_of(threat_status_t threat) {
    switch (threat) {
    case threat_infected:
        return key_infected;
    case threat_incurable:
    case threat_modification:
    case threat_archive:
        return key_incurable;
    case threat_suspicious:
        return key_suspicious;
    case threat_adware:
        return key_adware;
    case threat_dialer:
        return key_dialers;
    case threat_joke:
        return key_jokes;
    case threat_riskware:
        return key_riskware;
    case threat_hacktool:
        return key_hacktools;
    default:
        return key_none;
    }
}

std::string pel::pel_conf_t::*const main_keys[] = {
    &pel::pel_conf_t::ScannerInfectedFiles,   &pel::pel_conf_t::ScannerIncurableFiles,
    &pel::pel_conf_t::ScannerSuspiciousFiles, &pel::pel_conf_t::ScannerActionAdware,
    &pel::pel_conf_t::ScannerActionDialers,   &pel::pel_conf_t::ScannerActionJokes,
    &pel::pel_conf_t::ScannerActionRiskware,  &pel::pel_conf_t::ScannerActionHacktools,
};

std::string pel::warlin_conf_t::*const warlin_keys[] = {
    &pel::warlin_conf_t::InfectedFiles,  &pel::warlin_conf_t::IncurableFiles,  &pel::warlin_conf_t::SuspiciousFiles,
    &pel::warlin_conf_t::ActionAdware,   &pel::warlin_conf_t::ActionDialers,   &pel::warlin_conf_t::ActionJokes,
    &pel::warlin_conf_t::ActionRiskware, &pel::warlin_conf_t::ActionHacktools,
};

// Logs first, then throws the same text; for threat 0 that is "unknown virus type:'0'".
[[noreturn]] void unknown_virus_type(threat_status_t threat) {
    const std::string text = "unknown virus type:'" + std::to_string(threat) + "'";
    PEL_LOG(LOG_WARNING, text);
    throw pel::pel_error_t("", text);
}

// The parameter takes an array of exactly key_none member pointers, so an array of any other
// length does not compile. The check on key_none comes before indexing, because keys[key_none]
// would read past the end.
template <class Conf>
std::string action_word(const Conf& conf, std::string Conf::*const (&keys)[key_none], threat_status_t threat) {
    const action_key_t key = key_of(threat);
    if (key == key_none)
        unknown_virus_type(threat);
    return conf.*keys[key];
}

} // namespace

std::string get_action_status_name_from_action_status(action_status_t status) {
    if (status < 0 || status > action_status_max)
        throw pel::pel_error_t("", "unknown action status:" + std::to_string(status));
    return action_status_names[status];
}

action_status_t get_action_status_from_report_action_description(const std::string& text) {
    // Every '-' and '!' is dropped, not only those at the ends: "-write error!" becomes "write
    // error", which is then trimmed and lowercased before the comparisons.
    std::string phrase;
    for (const char c : text)
        if (c != '-' && c != '!')
            phrase += c;
    boost::algorithm::trim(phrase);
    boost::algorithm::to_lower(phrase);
    if (phrase == "write error")
        return action_status_error;
    if (phrase == "cured")
        return action_status_cured;
    if (phrase == "deleted" || phrase == "eradicated" || phrase == "removed")
        return action_status_removed;
    if (phrase == "moved")
        return action_status_moved;
    if (phrase == "ignored")
        return action_status_ignored;
    // An unmatched phrase is still answered: logged, then counted as an error rather than thrown.
    PEL_LOG(LOG_ERR, "cannot get action status from report action status:" << text);
    return action_status_error;
}

std::string get_action_config_name_from_ipc_action_type(action_t action) {
    if (action < 0 || action > action_max)
        throw pel::pel_error_t("", "unknown ipc action:" + std::to_string(action));
    return action_names[action];
}

std::string get_threat_name(threat_status_t threat) {
    if (threat < 0 || threat > threat_status_max)
        throw pel::pel_error_t("", "unknown threat type:" + std::to_string(threat));
    return threat_names[threat];
}

threat_status_t get_threat_type(const std::string& name) {
    // Tries each kind from threat_clean up to threat_status_max, so get_threat_name never throws
    // here. The comparison is exact, so "Infected" matches nothing and throws.
    for (threat_status_t t = threat_clean; t <= threat_status_max; ++t)
        if (get_threat_name(t) == name)
            return t;
    throw pel::pel_error_t("", "unknown threat name:" + name);
}

std::string get_action_name_for_virus_type_from_config(const pel::pel_conf_t& conf, threat_status_t threat) {
    return action_word(conf, main_keys, threat);
}

action_t get_ipc_action_for_virus_type_from_config(const pel::pel_conf_t& conf, threat_status_t threat) {
    return get_ipc_action_from_action_name(get_action_name_for_virus_type_from_config(conf, threat));
}

std::string get_action_name_for_virus_type_from_warlin_config(const pel::warlin_conf_t& conf, threat_status_t threat) {
    return action_word(conf, warlin_keys, threat);
}

action_t get_ipc_action_for_virus_type_from_warlin_config(const pel::warlin_conf_t& conf, threat_status_t threat) {
    return get_ipc_action_from_action_name(get_action_name_for_virus_type_from_warlin_config(conf, threat));
}

} // namespace pel_ipc_utils

kavex::ipc::action_t get_ipc_action_from_action_name(const std::string& word) {
    using namespace kavex::ipc;
    // Only the copy is lowercased, so "Move" and "QUARANTINE" both match, while the thrown text
    // keeps the word as it was given.
    const std::string w = boost::algorithm::to_lower_copy(word);
    // "report" leaves the file alone as "pass" does: the report is made anyway.
    if (w == "report" || w == "pass")
        return action_pass;
    if (w == "move" || w == "quarantine")
        return action_move;
    if (w == "delete" || w == "truncate" || w == "remove")
        return action_truncate;
    if (w == "cure")
        return action_cure;
    throw pel::pel_error_t("", "unknown action name:" + word);
}
