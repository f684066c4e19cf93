#pragma once
#include <string>

namespace hubsetup {

// Asks the agent configuration script for one setting ("sh SCRIPT -s KEY").
// `value` becomes what it printed, without line breaks; error text it wrote
// is logged and shown, and the value still taken. When the script cannot be
// started the reason is shown and `value` stays as it was.
void get_param(const std::string& key, std::string& value);

} // namespace hubsetup
