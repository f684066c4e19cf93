#include "threats/action_records.h"

#include <fcntl.h>
#include <libintl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <syslog.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <stdexcept>

#include "base/errno_text.h"
#include "base/file_aside.h"
#include "base/path_utils.h"
#include "base/pel_error.h"
#include "base/read_capped.h"
#include "fileact/act_failure.h"
#include "fileact/private_name.h"
#include "fileact/step_hook.h"
#include "fileact/unique_fd.h"
#include "fileact/xattr_copy.h"
#include "log/pel_log.h"
#include "threats/action_backup.h"
#include "threats/action_failure.h"
#include "threats/file_act_paths.h"
#include "threats/left_scratch_files.h"
#include "threats/own_folder.h"

namespace pel_actions {

namespace {

const char* const record_prefix = "action.";
const char* const records_name = "actions";

bool is_record_name(const std::string& name) {
    const std::string prefix = record_prefix;
    if (name.size() != prefix.size() + 12 || name.compare(0, prefix.size(), prefix) != 0)
        return false;
    for (std::size_t i = prefix.size(); i < name.size(); ++i)
        if (!std::isalnum(static_cast<unsigned char>(name[i])))
            return false;
    return true;
}

// The name a write of a record gives its file until the file is whole: a
// private name of the folder, or, written by earlier versions, the record's
// own name followed by a temporary suffix (base/file_aside.h).
bool is_written_record_name(const std::string& name) {
    if (fileact::is_private_name(name))
        return true;
    const std::string::size_type dot = std::string(record_prefix).size() + 12;
    return name.size() > dot && is_record_name(name.substr(0, dot)) &&
           pel_utils::is_aside_name(name, name.substr(0, dot));
}

[[noreturn]] void cannot_write(const std::string& path, int error) {
    throw pel::pel_error_t("", std::string(gettext("cannot write")) + " " + path + ": " + pel_utils::errno_text(error));
}

// The folder of the records in the per-user temporary folder, both opened
// without following a link (own_folder.h): every look, write and removal is
// made in the folder itself, never through a link put at either name. A
// refusal is told once a run; `error` says why there is none.
struct records_folder_t {
    own_folder_t tmp;
    own_folder_t records;
    // Why there is no folder of the records: ENOENT where nothing is there.
    int error = 0;

    static records_folder_t open() {
        records_folder_t out;
        out.tmp = own_folder_t::tmp();
        if (out.tmp.valid())
            out.records = out.tmp.folder_told(records_name);
        out.error = out.records.valid() ? 0 : errno;
        return out;
    }

    // Made where it is missing; throws pel_error_t ("cannot write <folder>:
    // <reason>").
    static records_folder_t made() {
        records_folder_t out;
        out.tmp = own_folder_t::tmp();
        if (!out.tmp.valid())
            cannot_write(actions_dir(), errno);
        if (::mkdirat(out.tmp.fd(), records_name, 0700) == 0) {
            // The new folder must reach the disk with the record in it.
            ::fsync(out.tmp.fd());
        } else if (errno != EEXIST) {
            cannot_write(actions_dir(), errno);
        }
        out.records = out.tmp.folder_told(records_name);
        if (!out.records.valid())
            cannot_write(actions_dir(), errno);
        return out;
    }

    // Only while it holds nothing: made again by the next action.
    void drop_when_empty() const {
        if (tmp.valid())
            ::unlinkat(tmp.fd(), records_name, AT_REMOVEDIR);
    }
};

// The record whole under its name, or nothing: written at a private name of
// the folder, synced, and only then named, the folder synced after.
void write_record(const std::string& name, const action_record_t& record) {
    const records_folder_t folder = records_folder_t::made();
    const std::string path = folder.records.path_of(name);
    if (const int error = folder.records.write_whole(name, action_record_text(record), true))
        cannot_write(path, error);
}

// The other names of the judged file at the path (its link count less one),
// as the person sees it before the action; none when another file is there
// or the person cannot look.
uint32_t other_names_of(const std::string& path, const fileact::file_identity_t& judged) {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_dev != judged.device ||
        st.st_ino != judged.inode || st.st_nlink < 2)
        return 0;
    return static_cast<uint32_t>(std::min<nlink_t>(st.st_nlink - 1, UINT32_MAX));
}

// Whether the file at the path has file capabilities, as anyone may look
// (no right on the file itself is needed to read them).
bool has_capabilities(const std::string& path) {
    return ::lgetxattr(path.c_str(), fileact::capability_attribute, nullptr, 0) >= 0;
}

} // namespace

action_record_t new_action_record(const pel::file_result_t& result, bool monitor, const pel::qu_file_t& qu,
                                  bool as_root, const fileact::act_request_t& request,
                                  const boost::optional<std::string>& rows_report) {
    action_record_t r;
    r.as_root = as_root;
    r.monitor = monitor;
    r.result = result;
    if (rows_report && *rows_report != result.report)
        r.rows_report = rows_report;
    r.mode = qu.status.mode;
    r.uid = qu.status.uid;
    r.gid = qu.status.gid;
    r.request = request;
    // The owner root acts on, and its question names, is the one the
    // person saw.
    if (!r.request.owner) {
        fileact::file_owner_t owner;
        owner.uid = qu.status.uid;
        owner.gid = qu.status.gid;
        r.request.owner = owner;
    }
    r.others = other_names_of(request.path, request.judged);
    r.capabilities = has_capabilities(request.path);
    // A move keeps the file itself.
    if (backup_wanted() && request.kind != fileact::act_kind_t::move)
        r.backup = pel_utils::base_name(unused_tmp_name(scratch_prefix));
    // Root's program names its own, in its report.
    if (!as_root)
        r.aside = fileact::private_name();
    return r;
}

std::string backup_path(const action_record_t& record) {
    return record.backup.empty() ? std::string() : reachable_tmp_dir() + "/" + record.backup;
}

std::string actions_dir() { return reachable_tmp_dir() + "/" + records_name; }

std::string write_new_action(const action_record_t& record) {
    // The random part of a private name: a name no other record has.
    const std::string name = record_prefix + fileact::private_name().substr(std::string(".kavex-pel.").size());
    write_record(name, record);
    return name;
}

std::string record_new_action(const action_record_t& record, const char* refusal) {
    std::string name;
    try {
        name = write_new_action(record);
    } catch (const std::exception& e) {
        throw cannot(refusal, record.result.path, e.what());
    }
    fileact::step_reached("recorded");
    return name;
}

void rewrite_action(const std::string& name, const action_record_t& record) { write_record(name, record); }

void remove_action(const std::string& name) {
    const records_folder_t folder = records_folder_t::open();
    if (folder.records.valid() && ::unlinkat(folder.records.fd(), name.c_str(), 0) != 0 && errno != ENOENT)
        PEL_LOG(LOG_WARNING, "cannot remove " << folder.records.path_of(name) << ": " << pel_utils::errno_text(errno));
    // Made again by the next action: no action under way, no folder.
    folder.drop_when_empty();
    fileact::step_reached("record gone");
}

boost::optional<std::vector<std::string>> left_actions() {
    std::vector<std::string> names;
    const records_folder_t folder = records_folder_t::open();
    if (!folder.records.valid()) {
        if (folder.error == ENOENT)
            return names;
        return boost::none;
    }
    for (const std::string& name : folder.records.names()) {
        if (is_record_name(name)) {
            names.push_back(name);
            continue;
        }
        // A write cut short left its file under the name the writer gave
        // it; anything else here is no file of the program's, and stays.
        struct stat st;
        if (is_written_record_name(name) &&
            ::fstatat(folder.records.fd(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) &&
            st.st_uid == ::geteuid() && ::unlinkat(folder.records.fd(), name.c_str(), 0) == 0)
            PEL_LOG(LOG_INFO, "removed " << folder.records.path_of(name) << ", left by an earlier run");
    }
    // Gone again when it holds nothing: an end right after the last record
    // went left it.
    folder.drop_when_empty();
    return names;
}

action_record_t read_action(const std::string& name) {
    const records_folder_t folder = records_folder_t::open();
    const std::string path = actions_dir() + "/" + name;
    if (!folder.records.valid())
        throw std::invalid_argument(path + ": " + pel_utils::errno_text(folder.error));
    const fileact::unique_fd_t fd(
        ::openat(folder.records.fd(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat st;
    if (!fd.valid() || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode))
        throw std::invalid_argument(path + ": not a regular file");
    std::string text;
    try {
        pel_utils::read_open_file_capped(fd.get(), 1 << 20, path, text);
    } catch (const std::exception& e) {
        throw std::invalid_argument(e.what());
    }
    return parse_action_record(text);
}

} // namespace pel_actions
