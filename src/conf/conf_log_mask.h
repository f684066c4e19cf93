#pragma once
// Configuration values as they may appear in log lines.
#include <string>

namespace pel {

// The value itself, or a mask when the key (or "Section/key" name) names a
// password: any name holding "pass" in any letter case. Files keep the value.
std::string loggable_conf_value(const std::string& key, const std::string& value);

} // namespace pel
