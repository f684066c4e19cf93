#pragma once
// The store reports straight to standard error, one line per event, so that
// its messages read the same in every program that shares the directory.
#include <string>

namespace pel {

void qu_alert(const std::string& text);
void qu_info(const std::string& text);

} // namespace pel
