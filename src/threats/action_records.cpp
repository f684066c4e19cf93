#include "threats/action_records.h"

#include <dirent.h>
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
#include "base/pel_error.h"
#include "base/read_capped.h"
#include "base/safe_write.h"
#include "base/values.h"
#include "fileact/private_name.h"
#include "fileact/unique_fd.h"
#include "fileact/xattr_copy.h"
#include "log/pel_log.h"
#include "base/path_utils.h"
#include "fileact/step_hook.h"
#include "threats/action_backup.h"
#include "threats/action_failure.h"
#include "threats/file_act_paths.h"
#include "threats/left_scratch_files.h"

namespace pel_actions {

namespace {

const char* const record_prefix = "action.";

bool is_record_name(const std::string& name) {
    const std::string prefix = record_prefix;
    if (name.size() != prefix.size() + 12 || name.compare(0, prefix.size(), prefix) != 0)
        return false;
    for (std::size_t i = prefix.size(); i < name.size(); ++i)
        if (!std::isalnum(static_cast<unsigned char>(name[i])))
            return false;
    return true;
}

void write_record(const std::string& name, const action_record_t& record) {
    const std::string dir = actions_dir();
    if (::mkdir(dir.c_str(), 0700) == 0) {
        // The new folder must reach the disk with the record in it.
        const fileact::unique_fd_t parent(::open(pel::values::tmp_dir().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (parent.valid())
            ::fsync(parent.get());
    } else if (errno != EEXIST) {
        throw pel::pel_error_t("",
                               std::string(gettext("cannot write")) + " " + dir + ": " + pel_utils::errno_text(errno));
    }
    try {
        pel_utils::safe_write_file(dir + "/" + name, action_record_text(record), 0600);
    } catch (const std::exception& e) {
        throw pel::pel_error_t("", std::string(gettext("cannot write")) + " " + dir + "/" + name + ": " + e.what());
    }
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
                                  bool as_root, const fileact::act_request_t& request) {
    action_record_t r;
    r.as_root = as_root;
    r.monitor = monitor;
    r.result = result;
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

std::string actions_dir() { return pel::values::tmp_dir() + "/actions"; }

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
    const std::string path = actions_dir() + "/" + name;
    if (::unlink(path.c_str()) != 0 && errno != ENOENT)
        PEL_LOG(LOG_WARNING, "cannot remove " << path << ": " << pel_utils::errno_text(errno));
    // Made again by the next action: no action under way, no folder.
    ::rmdir(actions_dir().c_str());
    fileact::step_reached("record gone");
}

std::vector<std::string> left_actions() {
    std::vector<std::string> names;
    const std::string dir = actions_dir();
    DIR* list = ::opendir(dir.c_str());
    if (!list)
        return names;
    // Gone again at the end when it holds nothing: an end right after the
    // last record went left it.
    struct empty_goes_t {
        const std::string& dir;
        ~empty_goes_t() { ::rmdir(dir.c_str()); }
    } empty_goes{dir};
    while (const dirent* e = ::readdir(list)) {
        const std::string name = e->d_name;
        if (name == "." || name == "..")
            continue;
        if (is_record_name(name)) {
            names.push_back(name);
            continue;
        }
        // Only the records are written here: anything else is the
        // temporary file of a record whose write was cut short.
        struct stat st;
        if (::fstatat(::dirfd(list), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) &&
            st.st_uid == ::geteuid() && ::unlinkat(::dirfd(list), name.c_str(), 0) == 0)
            PEL_LOG(LOG_INFO, "removed " << dir << "/" << name << ", left by an earlier run");
    }
    ::closedir(list);
    return names;
}

action_record_t read_action(const std::string& name) {
    const std::string path = actions_dir() + "/" + name;
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        throw std::invalid_argument(path + ": not a regular file");
    std::string text;
    try {
        if (!pel_utils::read_file_capped(path, 1 << 20, text))
            throw std::invalid_argument(path + ": " + pel_utils::errno_text(errno));
    } catch (const std::invalid_argument&) {
        throw;
    } catch (const std::exception& e) {
        throw std::invalid_argument(e.what());
    }
    return parse_action_record(text);
}

} // namespace pel_actions
