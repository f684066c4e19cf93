#pragma once
// The fixed places of the dialog's files. The lock file is watched by the
// main program at its one well-known path, "/tmp/hubsetup.lock" (the
// dialog's own tests build with one of their own); the others lie in the
// installation, behind the staging root of a test or demo build.
#include <string>

namespace hubsetup {
namespace paths {

std::string form();
std::string script();
std::string agent();
// The monitor's packaged settings, which name its pid file.
std::string monitor_conf();
std::string locale_dir();
// The help page of the language directory ("HTML_EN", "HTML_RU") as a URL.
std::string help_url(const std::string& language_dir);

extern const char* const lock_file;

} // namespace paths
} // namespace hubsetup
