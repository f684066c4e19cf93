#pragma once
// The dialog logs to standard output, one line per record: the level name,
// ":" and the text. Errors are always written, debug lines only with -d.
#include <string>

#include "hubsetup/hubsetup_state.h"

namespace hubsetup {

const char* level_str(level_t l);

void log(level_t l, const std::string& text);
inline void log_error(const std::string& text) { log(level_error, text); }
inline void log_debug(const std::string& text) { log(level_debug, text); }

} // namespace hubsetup
