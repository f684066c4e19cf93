/*
 * Builds the program's fixed installation paths from literals under the build's staging root, and
 * the per-user paths from the current user's home under its ".kavex" directory, looked up afresh
 * at each call. Two lookups pick a file or its fallback by whether the first one has content.
 * create_kavex_dir makes that private directory.
 */
#include "base/values.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "base/current_env.h"
#include "base/errno_text.h"
#include "base/fs.h"
#include "log/pel_log.h"

// The build may stage the installation under a directory of its own.
#ifndef KAVEX_STAGING_ROOT
#define KAVEX_STAGING_ROOT ""
#endif

namespace pel {
namespace values {

// The staging root is joined to the path by literal concatenation, so it must be a string literal.
std::string sys_bases() { return KAVEX_STAGING_ROOT "/var/kavex/bases"; }

std::string sys_kavex_ini() { return KAVEX_STAGING_ROOT "/etc/kavex/kavex32.ini"; }

std::string kavex_bin_dir() { return KAVEX_STAGING_ROOT "/opt/kavex"; }

std::string agent_dialog_lock_file() { return KAVEX_STAGING_ROOT "/tmp/hubsetup.lock"; }

std::string sys_kavex_dll() {
    const std::string shared = KAVEX_STAGING_ROOT "/var/kavex/lib/kavex32.dll";
    // Only a shared copy with content is chosen; otherwise the installation's own library path is
    // returned whether or not that file exists.
    if (fs::filesize(shared) > 0)
        return shared;
    return kavex_bin_dir() + "/lib/kavex32.dll";
}

std::string user() { return pel_utils::get_cur_env().user; }

std::string home() { return pel_utils::get_cur_env().home; }

std::string kavex_dir() { return home() + "/.kavex"; }

std::string kavex_ini() { return kavex_dir() + "/kavex32.ini"; }

std::string kavex_dll() { return kavex_dir() + "/kavex32.dll"; }

std::string bases() { return kavex_dir() + "/bases"; }

std::string bases_timestamp() {
    const std::string stamp = kavex_dir() + "/bases/timestamp";
    // Same rule: an empty or absent stamp falls back to "timestamp.orig", which is not checked.
    if (fs::filesize(stamp) > 0)
        return stamp;
    return kavex_dir() + "/bases/timestamp.orig";
}

std::string tmp_dir() { return kavex_dir() + "/tmp"; }

std::string quarantine() { return kavex_dir() + "/quarantine"; }

std::string pel_socket() { return kavex_dir() + "/.kavex-pel"; }

std::string pid_file() { return kavex_dir() + "/.kavex-pel.pid"; }

bool create_kavex_dir() {
    const std::string dir = kavex_dir();
    if (::mkdir(dir.c_str(), 0700) == 0) {
        // The umask may only have taken bits away; make it exactly 0700.
        ::chmod(dir.c_str(), 0700);
        return true;
    }
    // Saved at once, since stat below may overwrite errno.
    const int err = errno;
    struct stat st;
    // EEXIST counts as success only for a directory, whose mode is left as it is; a plain file at
    // that name fails and is logged.
    if (err == EEXIST && ::stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
        return true;
    PEL_LOG(LOG_ERR, "create directory " << dir << " - " << pel_utils::errno_text(err));
    return false;
}

} // namespace values
} // namespace pel
