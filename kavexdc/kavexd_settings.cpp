/*
 * Gives a scan its default settings: both switches on, links not followed, no file timeout or size
 * limit, and every path predicate answering false.
 */
#include "kavexdc/kavexd_settings.h"

kavexd_settings_t::kavexd_settings_t()
    : scan_switch_1(true),
      scan_switch_2(true),
      follow_links(false),
      file_timeout(0),
      max_file_size(0),
      is_excluded(&kavexd_settings_t::not_excluded),
      is_remote(&kavexd_settings_t::not_excluded),
      is_selected_remote(&kavexd_settings_t::not_excluded) {}

kavexd_settings_t::kavexd_settings_t(const kavexd_settings_t& other) = default;

kavexd_settings_t::~kavexd_settings_t() = default;

bool kavexd_settings_t::not_excluded(const std::string&) { return false; }
