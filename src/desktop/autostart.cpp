/*
 * Adds or removes the per-user autostart entry for the tray program. Adding copies the packaged
 * entry into ~/.config/autostart, and removing deletes it. Each step is skipped when the entry is
 * already there or already gone, and any failure is only logged as a warning, never thrown.
 */
#include "desktop/autostart.h"

#include <syslog.h>

#include <exception>
#include <string>

#include "base/fs.h"
#include "base/values.h"
#include "log/pel_log.h"

namespace pel {

namespace {

const char entry_name[] = "kavex-pel-tray.desktop";

std::string autostart_dir() { return values::home() + "/.config/autostart"; }

std::string entry() { return autostart_dir() + "/" + entry_name; }

std::string packaged_entry() { return values::kavex_bin_dir() + "/doc/kavex-pel/" + entry_name; }

} // namespace

void add_autostart() {
    const std::string target = entry();
    // An entry already present, even one the user edited, is kept as it is.
    if (fs::file_exists(target))
        return;
    try {
        fs::create_dir_recursive(autostart_dir());
        // The copy refuses an existing target, so an entry that appears
        // meanwhile is never overwritten.
        fs::copy_file(packaged_entry(), target);
    } catch (const std::exception& e) {
        PEL_LOG(LOG_WARNING, "add autostart:" << e.what());
    }
}

void del_autostart() {
    const std::string target = entry();
    if (!fs::file_exists(target))
        return;
    try {
        fs::remove(target);
    } catch (const std::exception& e) {
        PEL_LOG(LOG_WARNING, "del autostart:" << e.what());
    }
}

} // namespace pel
