/*
 * Builds each fixed path by pasting the compile-time staging root, which is empty by default, in
 * front of the installed path. A normal build therefore gets plain absolute paths such as
 * "/opt/kavex/kavex-agent".
 */
#include "hubsetup/hubsetup_paths.h"

#ifndef KAVEX_STAGING_ROOT
#define KAVEX_STAGING_ROOT ""
#endif
#ifndef KAVEX_HUBSETUP_LOCK_FILE
#define KAVEX_HUBSETUP_LOCK_FILE "/tmp/hubsetup.lock"
#endif

namespace hubsetup {
namespace paths {

std::string form() { return KAVEX_STAGING_ROOT "/opt/kavex/doc/hubsetup/hubsetup-gui.glade"; }

std::string script() { return KAVEX_STAGING_ROOT "/opt/kavex/scripts/hubsetup/hubsetup.sh"; }

std::string agent() { return KAVEX_STAGING_ROOT "/opt/kavex/kavex-agent"; }

std::string monitor_conf() { return KAVEX_STAGING_ROOT "/opt/kavex/doc/kavex-pel/kavex-warlin.conf"; }

std::string locale_dir() { return KAVEX_STAGING_ROOT "/opt/kavex/doc/locale"; }

std::string help_url(const std::string& language_dir) {
    return "file://" KAVEX_STAGING_ROOT "/opt/kavex/doc/kavex-pel/" + language_dir + "/kx_es_settings.html";
}

// The lock file is the only path that ignores the staging root.
const char* const lock_file = KAVEX_HUBSETUP_LOCK_FILE;

} // namespace paths
} // namespace hubsetup
