#include "threats/pel_ipc_utils.h"

#include <syslog.h>

#include <boost/algorithm/string/case_conv.hpp>
#include <boost/algorithm/string/trim.hpp>

#include "base/pel_error.h"
#include "conf/pel_conf.h"
#include "log/pel_log.h"

namespace pel_ipc_utils {

using namespace kavex::ipc;

namespace {

const char* const action_status_names[] = {"nothing", "error",   "incurable", "postponed", "ignored",
                                           "moved",   "removed", "cured",     "curing",    "restored"};
const char* const action_names[] = {"pass", "report", "move", "truncate", "cure"};
const char* const threat_names[] = {"clean",      "infected", "incurable", "modification", "suspicious", "adware",
                                    "dialer",     "joke",     "riskware",  "hacktool",     "archive"};

// The key of a threat kind in the main configuration; null for a kind that
// has none. Modifications and archives take the incurable files' action.
const std::string* main_conf_key(const pel::pel_conf_t& conf, threat_status_t threat) {
    switch (threat) {
    case threat_infected: return &conf.ScannerInfectedFiles;
    case threat_incurable:
    case threat_modification:
    case threat_archive: return &conf.ScannerIncurableFiles;
    case threat_suspicious: return &conf.ScannerSuspiciousFiles;
    case threat_adware: return &conf.ScannerActionAdware;
    case threat_dialer: return &conf.ScannerActionDialers;
    case threat_joke: return &conf.ScannerActionJokes;
    case threat_riskware: return &conf.ScannerActionRiskware;
    case threat_hacktool: return &conf.ScannerActionHacktools;
    default: return nullptr;
    }
}

[[noreturn]] void unknown_virus_type(threat_status_t threat) {
    const std::string text = "unknown virus type:'" + std::to_string(threat) + "'";
    PEL_LOG(LOG_WARNING, text);
    throw pel::pel_error_t("", text);
}

} // namespace

std::string get_action_status_name_from_action_status(action_status_t status) {
    if (status < 0 || status > action_status_max)
        throw pel::pel_error_t("", "unknown action status:" + std::to_string(status));
    return action_status_names[status];
}

action_status_t get_action_status_from_report_action_description(const std::string& text) {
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
    for (threat_status_t t = threat_clean; t <= threat_status_max; ++t)
        if (get_threat_name(t) == name)
            return t;
    throw pel::pel_error_t("", "unknown threat name:" + name);
}

std::string get_action_name_for_virus_type_from_config(const pel::pel_conf_t& conf, threat_status_t threat) {
    const std::string* key = main_conf_key(conf, threat);
    if (!key)
        unknown_virus_type(threat);
    return *key;
}

action_t get_ipc_action_for_virus_type_from_config(const pel::pel_conf_t& conf, threat_status_t threat) {
    return get_ipc_action_from_action_name(get_action_name_for_virus_type_from_config(conf, threat));
}

} // namespace pel_ipc_utils

kavex::ipc::action_t get_ipc_action_from_action_name(const std::string& word) {
    using namespace kavex::ipc;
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
