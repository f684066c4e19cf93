#pragma once
// What the command line of kavex-pel said. The settings object carries one
// record, made with every flag false and every text empty; the command-line
// parser fills it (init_cmd_options) and lays it over the settings
// (merge_options); the paths to scan are read from here, never laid over
// the stored scan targets.
#include <string>
#include <vector>

#include "base/scan_part.h"

namespace pel {

struct cmd_options_t {
    std::string conf_file;     // -c, --conf
    std::string log_level;     // -d, --debug: a level name, used instead of Level
    std::string agent_address; // -a, --agent
    bool scan = false;         // -s, --scan
    bool backtrace = false;    // -b, --backtrace
    // With --scan: the remaining arguments as canonical, normalised paths.
    std::vector<std::string> scan_paths;
    // --part=ID:N:M, with --scan: these paths are one part of a request the
    // file manager sent in several starts. Whole when not given.
    scan_part_t scan_part;
    bool guard = false;   // -g, --guard: start the on-access monitor
    bool tray = false;    // -t, --tray: start hidden in the tray
    bool es_mode = false; // -e, --es: central-protection mode
};

} // namespace pel
