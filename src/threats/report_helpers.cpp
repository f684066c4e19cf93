/*
 * Connects the report-line parser in kavex::parser to the rest of the program. parse_report splits
 * a whole report into lines, keeps the entries the parser recognises and then trims a trailing
 * repeat of an archive entry. get_parser_settings reads the action word configured for each threat
 * type and maps it to the chooser's action_type to fill a settings_t, while
 * get_parser_threat_types turns threat entries into the chooser's threat kinds. get_entry_icon and
 * get_description turn an entry type into what is displayed, with descriptions passed through
 * gettext.
 */
#include "threats/report_helpers.h"

#include <libintl.h>
#include <syslog.h>

#include <boost/algorithm/string/case_conv.hpp>

#include "conf/pel_conf.h"
#include "desktop/pel_pictures.h"
#include "log/pel_log.h"

namespace pel {

using kavex::conclusion::action_type;
using kavex::conclusion::threat_type;
using kavex::parser::entry_t;

namespace {

// The word of the main configuration that gives a threat type's automatic
// action.
std::string get_action_settings_string_for_threat(const pel_conf_t& conf, threat_type threat) {
    // threat_immunized is fixed to "report" here, so no configuration word reaches it; a value
    // matching no case leaves the switch and is logged below.
    switch (threat) {
    case kavex::conclusion::threat_probably_infected:
        return conf.ScannerSuspiciousFiles;
    case kavex::conclusion::threat_modification:
        return conf.ScannerIncurableFiles;
    case kavex::conclusion::threat_infected:
        return conf.ScannerInfectedFiles;
    case kavex::conclusion::threat_immunized:
        return "report";
    case kavex::conclusion::threat_adware:
        return conf.ScannerActionAdware;
    case kavex::conclusion::threat_dialer:
        return conf.ScannerActionDialers;
    case kavex::conclusion::threat_joke:
        return conf.ScannerActionJokes;
    case kavex::conclusion::threat_riskware:
        return conf.ScannerActionRiskware;
    case kavex::conclusion::threat_hacktool:
        return conf.ScannerActionHacktools;
    }
    PEL_LOG(LOG_WARNING, "unknown virus type:'" << int(threat) << "'");
    return "report";
}

action_type get_parser_action_type(const std::string& word) {
    // Matching ignores case, so "Cure" and "CURE" both give action_cure; "delete", "remove" and
    // "truncate" all map to the one remove action.
    const std::string w = boost::algorithm::to_lower_copy(word);
    if (w == "report")
        return kavex::conclusion::action_report;
    if (w == "move")
        return kavex::conclusion::action_move;
    if (w == "delete" || w == "remove" || w == "truncate")
        return kavex::conclusion::action_remove;
    if (w == "cure")
        return kavex::conclusion::action_cure;
    if (w == "ignore" || w == "pass")
        return kavex::conclusion::action_ignore;
    // A word written into the file by hand: the file is left alone and the
    // threat reported, which is what an unsure user would want.
    PEL_LOG(LOG_WARNING, "unknown action name:'" << word << "', the threat is only reported");
    return kavex::conclusion::action_report;
}

} // namespace

std::vector<entry_t> parse_report(const std::string& report) {
    std::vector<entry_t> entries;
    std::string::size_type begin = 0;
    for (;;) {
        // A line runs up to the next line feed, and the text after the last one is parsed too:
        // "a\nb" gives the lines "a" and "b", while "a\n" gives "a" and a final empty line.
        const std::string::size_type end = report.find('\n', begin);
        const std::string line = report.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
        if (const boost::optional<entry_t> e = kavex::parser::parse_line(line))
            entries.push_back(*e);
        if (end == std::string::npos)
            break;
        begin = end + 1;
    }
    // The trim runs after all lines are read because it compares the first entry with the last.
    fix_57482(&entries);
    return entries;
}

void fix_57482(std::vector<entry_t>* entries) {
    // With fewer than two entries the first and last are the same entry, so there is nothing to
    // compare.
    if (entries->size() < 2)
        return;
    const entry_t& first = entries->front();
    const entry_t& last = entries->back();
    if (first.level == last.level && first.path == last.path && first.type == kavex::parser::entry_archive &&
        last.type == kavex::parser::entry_password_protected)
        entries->pop_back();
}

std::vector<threat_type> get_parser_threat_types(const std::vector<entry_t>& entries) {
    std::vector<threat_type> threats;
    for (const entry_t& e : entries)
        if (e.type >= kavex::parser::entry_probably_infected && e.type <= kavex::parser::entry_hacktool)
            threats.push_back(threat_type(e.type - kavex::parser::entry_probably_infected));
    return threats;
}

kavex::conclusion::settings_t get_parser_settings(const pel_conf_t& conf) {
    kavex::conclusion::settings_t settings;
    // Incurable objects take the word configured for modifications, ScannerIncurableFiles.
    settings.incurable =
        get_parser_action_type(get_action_settings_string_for_threat(conf, kavex::conclusion::threat_modification));
    // Each threat kind's word is looked up by its index cast to threat_type, so every kind below
    // threat_type_count gets a setting.
    for (std::size_t t = 0; t < kavex::conclusion::threat_type_count; ++t)
        settings.threats[t] = get_parser_action_type(get_action_settings_string_for_threat(conf, threat_type(t)));
    return settings;
}

GdkPixbuf* get_entry_icon(kavex::parser::entry_type type) {
    switch (type) {
    case kavex::parser::entry_archive:
    case kavex::parser::entry_packed:
        return pel_pictures::archive_icon();
    case kavex::parser::entry_probably_infected:
        return pel_pictures::suspicious_icon();
    case kavex::parser::entry_modification:
    case kavex::parser::entry_infected:
        return pel_pictures::infections_icon();
    case kavex::parser::entry_immunized:
    case kavex::parser::entry_adware:
    case kavex::parser::entry_dialer:
    case kavex::parser::entry_joke:
    case kavex::parser::entry_riskware:
    case kavex::parser::entry_hacktool:
        return pel_pictures::threats_icon();
    // Every type not listed above gets the plain file icon.
    default:
        return pel_pictures::file_icon();
    }
}

std::string get_description(kavex::parser::entry_type type) {
    // Indexed by the numeric entry type, so the order must follow kavex::parser::entry_type; an
    // empty text marks a type with no description of its own.
    static const char* const texts[] = {
        "",
        "",
        "skipped",
        "empty file, skipped",
        "socket, skipped",
        "link, skipped",
        "recursive link, skipped",
        "specified in exclude paths",
        "permission denied",
        "scanning is aborted",
        "write error",
        "read error",
        "open error",
        "splitted file",
        "too long pathname",
        "file too large",
        "no memory",
        "error read link",
        " cannot get file attributes",
        "header CRC error",
        "decompression error",
        "password protected",
        "nesting limit",
        "archive",
        "packed by",
        "cured",
        "removed",
        "moved",
        "ignored",
        "",
        "probably infected with",
        "infected with modification of",
        "infected with",
        "immunized by",
        "contains an advertising software",
        "contains a dialer program",
        "contains a joke (hoax) program",
        "contains a potentially dangerous software",
        "contains an intrusion tool",
    };
    // Adding or removing an entry type without a matching text stops the build here.
    static_assert(sizeof texts / sizeof texts[0] == kavex::parser::entry_type_max + 1, "one text per entry type");
    // The range check covers values cast into entry_type from outside the enumerators.
    if (type < 0 || type > kavex::parser::entry_type_max || !*texts[type])
        return std::string(); // gettext("") would be the catalogue's header
    return gettext(texts[type]);
}

} // namespace pel
