#pragma once
// The main program's glue around the report-line parser and the action
// chooser: a whole report to entries, the threat kinds and action settings
// the chooser needs, and the icon and text each entry type is shown with.
#include <string>
#include <vector>

#include <gdk-pixbuf/gdk-pixbuf.h>

#include "kavexdc/parser/choose_action.h"
#include "kavexdc/parser/entry.h"

namespace pel {

class pel_conf_t;

// The entries of the report's lines in order; clean, empty and unknown lines
// give none. fix_57482 is applied.
std::vector<kavex::parser::entry_t> parse_report(const std::string& report);

// The daemon follows the line of an archive it could not open for a
// password with a second, "password protected" line of the same archive:
// when the first entry is that archive and the last entry is that line (same
// path, same level), the last entry goes.
void fix_57482(std::vector<kavex::parser::entry_t>* entries);

// One threat type (entry type - 30) per threat entry, in order.
std::vector<kavex::conclusion::threat_type> get_parser_threat_types(const std::vector<kavex::parser::entry_t>& entries);

// The chooser's settings from the configuration's current action words. An
// immunized object is only reported, whatever the configuration says. A word
// the chooser has no action for is logged and taken as "report".
kavex::conclusion::settings_t get_parser_settings(const pel_conf_t& conf);

// The icon an entry type is shown with (a shared image, possibly null).
GdkPixbuf* get_entry_icon(kavex::parser::entry_type type);

// The translated text an entry type is shown with; empty for types that say
// nothing of their own.
std::string get_description(kavex::parser::entry_type type);

} // namespace pel
