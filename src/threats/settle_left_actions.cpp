#include "threats/settle_left_actions.h"

#include <fcntl.h>
#include <libintl.h>
#include <syslog.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <exception>

#include "base/display_name.h"
#include "base/errno_text.h"
#include "base/path_utils.h"
#include "fileact/unique_fd.h"
#include "log/pel_log.h"
#include "threats/action_end.h"
#include "threats/action_failure.h"
#include "threats/action_records.h"
#include "threats/finish_as_root.h"
#include "threats/left_by_root.h"
#include "threats/file_act_paths.h"
#include "threats/kept_copies.h"
#include "threats/own_folder.h"
#include "threats/root_file_act.h"

namespace pel_actions {

namespace {

std::string in_tmp(const std::string& name) { return reachable_tmp_dir() + "/" + name; }

// Root's report into the record, or false when root's program is still at
// work on it: nothing is touched then. Root's program holds the report
// locked from before it looks at it until it ends; a report that is not
// locked is read, kept in the record, and then goes. One still empty is
// claimed first under that lock (written into), so that a root command
// still waiting for its password (a front end that outlived the program)
// finds it neither empty nor there when it is answered, and refuses.
// Nothing else can come once it is claimed.
bool take_roots_report(const std::string& name, action_record_t& record) {
    // Only a report of our own name in the per-user temporary folder is
    // claimed, whatever the record says, and only in the folder itself.
    const std::string report_name = pel_utils::base_name(record.request.report);
    if (!is_scratch_name(report_name))
        return true;
    const own_folder_t tmp = own_folder_t::tmp();
    if (!tmp.valid())
        return true;
    const std::string report = tmp.path_of(report_name);
    const fileact::unique_fd_t fd(
        ::openat(tmp.fd(), report_name.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!fd.valid())
        return true;
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0)
        return errno != EWOULDBLOCK;
    const std::string text = report_text_of(fd.get());
    if (text.empty()) {
        const char claim[] = "claimed\n";
        if (::pwrite(fd.get(), claim, sizeof claim - 1, 0) < 0)
            PEL_LOG(LOG_WARNING, report << ": " << pel_utils::errno_text(errno));
    } else if (record.roots.empty()) {
        record.roots = text;
        // The report goes only once the record holds what it said.
        rewrite_action(name, record);
    } else if (text != record.roots) {
        // The report of root's program run to finish what an earlier one
        // left (finish_as_root.h), which ended while the program was gone.
        add_finish_report(record, text);
        rewrite_action(name, record);
    }
    ::unlinkat(tmp.fd(), report_name.c_str(), 0);
    return true;
}

// The copies the Quarantine and "kept" could not take stay with the
// record that names them.
void keep_waiting(const action_record_t& record, left_actions_t& left) {
    for (const std::string& name : copies_waiting(record))
        left.waiting.insert(name);
}

} // namespace

left_actions_t settle_left_actions() {
    left_actions_t left;
    const boost::optional<std::vector<std::string>> names = left_actions();
    if (!names) {
        // Records may lie where the refused folder leads: nothing they name
        // can be told from leftovers.
        left.unreadable = true;
        return left;
    }
    for (const std::string& name : *names) {
        const std::string where = actions_dir() + "/" + name;
        action_record_t record;
        try {
            record = read_action(name);
        } catch (const std::exception& e) {
            // Nothing in it can be trusted to name a file: it stays for a
            // person to look at, and so does every file it may name.
            left.unreadable = true;
            report_failure(std::string(gettext("an action on a file was left unsettled: its record cannot be read")) +
                           " - " + pel_utils::display_path(where) + " - " + e.what());
            continue;
        }
        try {
            if (record.told) {
                tell_again(name, record);
                keep_waiting(record, left);
                continue;
            }
            if (record.as_root && !take_roots_report(name, record)) {
                PEL_LOG(LOG_INFO, where << ": the command run as root is still at work on " << record.result.path);
                for (const std::string& path :
                     {record.request.report, record.request.content, record.request.to_folder, in_tmp(record.backup)})
                    left.waiting.insert(pel_utils::base_name(path));
                continue;
            }
            // What only root can finish waits for root's answer; its files
            // stay meanwhile.
            if (record.as_root && finish_as_root_later(name, record)) {
                for (const std::string& path :
                     {record.request.content, record.request.to_folder, in_tmp(record.backup)})
                    left.waiting.insert(pel_utils::base_name(path));
                continue;
            }
            act_evidence_t evidence;
            evidence.at_start = true;
            end_action(name, record, evidence);
            keep_waiting(record, left);
        } catch (const std::exception& e) {
            // Told, and the record stays for the next start.
            report_failure(e.what());
            left.unreadable = true;
        }
    }
    return left;
}

} // namespace pel_actions
