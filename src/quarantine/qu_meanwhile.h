#pragma once
// What is said of an entry the person chose that is not, when it is acted
// on, the stored file they were shown: the page's looks and the store's
// last look before a restore say it in the same words.
#include <string>

namespace pel {

// "<name> - another file was put in its place meanwhile"
std::string qu_replaced_meanwhile(const std::string& name);
// "<name> - is no longer in the Quarantine"
std::string qu_gone_meanwhile(const std::string& name);

} // namespace pel
