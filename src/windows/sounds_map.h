#pragma once
// Per kind of journal record: the sound file (empty when its sound is off)
// and whether it shows a pop-up. A kind without an entry has neither.
#include <map>
#include <string>
#include <utility>

#include "journal/notify_type.h"

namespace pel {

typedef std::map<notify::notify_type, std::pair<std::string, bool>> sounds_map_t;

} // namespace pel
