#include "threats/pel_actions.h"

#include <libintl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <exception>
#include <stdexcept>
#include <vector>

#include "base/disk_utils.h"
#include "base/fs.h"
#include "base/pel_error.h"
#include "base/values.h"
#include "kavexdc/parser/entry.h"
#include "threats/action_failure.h"
#include "threats/actions_env.h"
#include "threats/report_helpers.h"

namespace pel_actions {

namespace {

void hand_on(const pel::file_result_t& result, kavex::ipc::action_status_t status, bool set_time, bool monitor) {
    pel::file_result_t changed = result;
    changed.action_status = status;
    if (set_time)
        changed.time = std::time(nullptr);
    if (env().add_to_results)
        env().add_to_results(changed);
    if (!monitor && env().add_to_scan_page)
        env().add_to_scan_page(changed);
}

void journal_done(const std::string& path, const char* what) {
    env().journal(pel::notify::info, path + " - " + gettext(what));
}

bool is_regular_file(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// A name whose status cannot be read at all (its folder is not searchable)
// is left to the steps that follow.
void refuse_unless_regular(const std::string& path) {
    struct stat st;
    if (::lstat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
        throw std::runtime_error(path + " - " + gettext("is not a regular file"));
}

void make_backup_if_wanted(pel::qu_file_t& record) {
    if (env().keep_backup && env().keep_backup())
        quarantine().make_backup(record);
}

} // namespace

pel::quarantine_t& quarantine() {
    // 0600 for stored files; owner and group stay as they are.
    static pel::quarantine_t store(pel::values::quarantine(), 0600, static_cast<uint32_t>(-1),
                                   static_cast<uint32_t>(-1));
    return store;
}

std::string make_temp_file() {
    const std::string pattern = pel::values::tmp_dir() + "/kavex-pel.XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    const int fd = ::mkstemp(name.data());
    if (fd < 0)
        throw pel::pel_error_t("", std::string(gettext("cannot create temporary file")) + ": " + pattern);
    ::close(fd);
    return name.data();
}

pel::qu_file_t get_qu_file(const pel::file_result_t& result) {
    // Nothing is ever done to a link, a fifo or a device in the file's
    // place, neither by the user nor by root.
    refuse_unless_regular(result.path);
    pel::qu_file_t record;
    // The file's own status, so that a restore gives back its mode and
    // owner; a file that is gone is refused here. Only for a file the user
    // may not change is the status left unread (root acts on it).
    if (fs::access_to_file(result.path))
        record = pel::qu_file_t(result.path, false);
    record.current_path = result.path;
    record.status.original_name = result.path;
    record.status.time = std::time(nullptr);
    record.status.report = result.report;
    return record;
}

void remove(const pel::file_result_t& result, bool monitor) {
    const std::string& path = result.path;
    try {
        if (pel::disk_utils::is_disk(path))
            throw pel::pel_error_t("", std::string(gettext("cannot remove the disk")) + " " + path);
        pel::qu_file_t record = get_qu_file(result);
        make_backup_if_wanted(record);
        int status;
        if (fs::access_to_dir(path))
            status = ::unlink(path.c_str());
        else
            status = env().run_as_root({"/bin/rm", "-f", "--", path});
        if (status != 0 || fs::file_or_link_exists(path))
            throw pel::pel_error_t("", gettext("cannot move file"));
        journal_done(path, "removed");
        hand_on(result, kavex::ipc::action_status_removed, true, monitor);
    } catch (const pel::pel_su_t::cancel&) {
    } catch (const std::exception& e) {
        report_failure(e.what());
    }
}

void move(const pel::file_result_t& result, bool monitor) {
    const std::string& path = result.path;
    std::string moved_to;
    try {
        if (pel::disk_utils::is_disk(path))
            throw pel::pel_error_t("", std::string(gettext("cannot move the disk")) + " " + path);
        pel::qu_file_t record = get_qu_file(result);
        if (!fs::access_to_dir(path)) {
            const std::string temp = make_temp_file();
            // -T: never into a folder, should one have been put at the name.
            const int status = env().run_as_root({"/bin/mv", "-f", "-T", "--", path, temp});
            if (fs::file_or_link_exists(path)) {
                ::unlink(temp.c_str());
                throw pel::pel_error_t("", gettext("cannot move file"));
            }
            // Gone from its place: whatever the status said, the journal
            // line must tell where it went.
            moved_to = temp;
            if (status != 0)
                throw pel::pel_error_t("", gettext("cannot move file"));
            // What arrived must be the file itself, not something swapped in.
            if (!is_regular_file(temp))
                throw pel::pel_error_t("", gettext("cannot move file"));
            record.current_path = temp;
        }
        quarantine().to_quarantine(record, false);
        journal_done(path, "moved to Quarantine");
        hand_on(result, kavex::ipc::action_status_moved, true, monitor);
    } catch (const pel::pel_su_t::cancel&) {
    } catch (const std::exception& e) {
        if (moved_to.empty())
            report_failure(e.what());
        else
            report_failure(std::string(e.what()) + " - " + gettext("the file is left at") + " " + moved_to);
    }
}

void cure(const pel::file_result_t& result, bool monitor) {
    const std::string& path = result.path;
    try {
        const std::vector<kavex::parser::entry_t> entries = pel::parse_report(result.report);
        if (!entries.empty() && entries.front().type != kavex::parser::entry_infected &&
            entries.front().type != kavex::parser::entry_packed) {
            env().journal(pel::notify::errors, std::string(gettext("cannot cure")) + " " + path);
            return;
        }
        if (!fs::access_read_to_file(path))
            throw pel::pel_error_t("",
                                   std::string(gettext("cannot read")) + " " + path + " - " + gettext("access denied"));
        env().cure(path, monitor);
    } catch (const std::exception& e) {
        report_failure(e.what());
    }
}

} // namespace pel_actions
