#pragma once
// What the command line of kavex-pel said. The settings object carries one
// record, made with every flag false and every text empty; the command-line
// parser fills it (init_cmd_options) and lays it over the settings
// (merge_options). The settings code itself reads none of its fields.

namespace pel {

struct cmd_options_t {
};

} // namespace pel
