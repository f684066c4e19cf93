#pragma once
// The items of the main settings' `Sounds`, one per kind of journal record:
// "sound flag:notify flag:type:file", each flag "0" or "1". One reading of
// them for the Sounds page and the agent's values.
#include <cstdint>
#include <string>

#include "conf/conf_opt_value.h"

namespace pel {

struct sound_item_t {
    bool sound = false;
    bool notify = false;
    std::int32_t type = 0;
    std::string file;
};

// Reads one item as the Sounds page does; false for one it cannot read.
bool parse_sound_item(const std::string& item, sound_item_t& parsed);

// Whether the Sounds page could have stored the value: every item one it
// reads, none empty.
bool window_sounds(const conf_opt_value_t& value);

} // namespace pel
