/*
 * Builds the record of a regular file from lstat: time now, mode, owner, group and size. For a
 * file in the store, it then reads the text of its information file over those defaults. A failure
 * to read that text is only alerted, and the record keeps whatever was read before it.
 * `apply_info` later puts the stored mode, owner and group back on the file at `current_path`.
 */
#include "quarantine/qu_file.h"

#include <libintl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <stdexcept>

#include "base/errno_text.h"
#include "base/fs_error.h"
#include "base/read_capped.h"
#include "quarantine/info_file_text.h"
#include "quarantine/qu_diagnostics.h"

namespace pel {

qu_file_t::qu_file_t(const std::string& path, bool in_quarantine) : current_path(path) {
    if (!in_quarantine) {
        status.original_name = path;
        set_default_info(path);
        return;
    }
    // Set before the information file's name is made from it.
    status.quarantine_name = path;
    set_default_info(path);
    const std::string info = get_info_file_name();
    try {
        set_info_from_file(info);
    } catch (const std::exception& e) {
        qu_alert(std::string(gettext("cannot set information from file: ")) + info + " - " + e.what());
    }
    // The file's real place wins over a stored one.
    status.quarantine_name = path;
}

void qu_file_t::set_default_info(const std::string& path) {
    struct stat st;
    if (lstat(path.c_str(), &st) != 0)
        fs::throw_system_error(errno, gettext("cannot get information for file "), path);
    if (!S_ISREG(st.st_mode))
        throw std::runtime_error(gettext("is not a regular file"));
    // The moment of the look, not a date of the file; the information file may replace it.
    status.time = ::time(nullptr);
    status.mode = st.st_mode;
    status.uid = st.st_uid;
    status.gid = st.st_gid;
    size_ = st.st_size;
}

void qu_file_t::set_info_from_file(const std::string& info_path) {
    std::string text;
    // Cleared so that the errno taken after a failed read is not one left by an earlier call.
    errno = 0;
    if (!pel_utils::read_file_capped(info_path, info_file_cap, text)) {
        const int err = errno;
        if (err != ENOENT)
            qu_info(std::string(gettext("cannot open file ")) + info_path + " - " + pel_utils::errno_text(err));
        // Nothing says when the file came: the moment it is looked at is no
        // date of it.
        status.date_unknown = true;
        status.read_in_part = true;
        return;
    }
    read_info_file_text(text, status);
}

void qu_file_t::apply_info() {
    struct stat st;
    if (lstat(current_path.c_str(), &st) != 0)
        fs::throw_system_error(errno, gettext("cannot get information for file "), current_path);
    // `mode` holds the whole `st_mode` taken by `set_default_info`, type bits included, so the two
    // compare alike. Only the permission bits are passed to chmod.
    if (status.mode != st.st_mode && chmod(current_path.c_str(), status.mode & 07777) != 0)
        qu_alert(std::string(gettext("cannot perform 'chmod' for ")) + current_path + " - " +
                 pel_utils::errno_text(errno));
    // lchown changes a link itself, never what it points to, and runs only when owner or group
    // differ.
    if ((status.uid != st.st_uid || status.gid != st.st_gid) &&
        lchown(current_path.c_str(), status.uid, status.gid) != 0)
        qu_alert(std::string(gettext("cannot perform 'chown' for ")) + current_path + " - " +
                 pel_utils::errno_text(errno));
}

// The stored file's name with the suffix appended: "/q/abc" gives "/q/abc__file_info".
std::string qu_file_t::get_info_file_name() const { return status.quarantine_name + "__file_info"; }

} // namespace pel
