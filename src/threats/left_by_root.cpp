/*
 * Finds what root's program of an interrupted action left behind by reading root's report back
 * from the record and looking at each name it told with the person's own rights. roots_report
 * yields the parsed report. left_by_root then takes one of two paths. For a restore, restore_left
 * looks in the place's folder for regular files of another owner. For any other action, it walks
 * to the judged file's folder and keeps the aside names that hold the judged content or root's
 * made file and that the person cannot remove. left_by_root_text words that list, and
 * add_finish_report splices a finish run's lines into the record's report.
 */
#include "threats/left_by_root.h"

#include <fcntl.h>
#include <libintl.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include <algorithm>
#include <exception>

#include "base/display_name.h"
#include "base/path_utils.h"
#include "fileact/act_failure.h"
#include "fileact/act_report.h"
#include "fileact/file_identity.h"
#include "fileact/folder_walk.h"
#include "log/pel_log.h"

namespace pel_actions {

namespace {

// Only a record run as root with a kept report yields one. A report that fails to parse counts as
// none, so left_by_root returns an empty list and add_finish_report adds nothing.
boost::optional<fileact::act_report_t> roots_report(const action_record_t& record) {
    if (!record.as_root || record.roots.empty())
        return boost::none;
    try {
        return fileact::parse_report(record.roots);
    } catch (const std::exception&) {
        // Proves nothing and names nothing: the judgement says so.
        return boost::none;
    }
}

// Whether the person may take the entry out of the folder: change the folder
// and, where it is sticky and another user's, own the entry.
bool person_may_remove(int folder, const struct stat& entry) {
    struct stat st;
    // faccessat on "." checks the folder itself for write and search by the effective user.
    if (::fstat(folder, &st) != 0 || ::faccessat(folder, ".", W_OK | X_OK, 0) != 0)
        return false;
    // In a sticky folder only the folder's owner or the entry's owner may unlink. For example, a
    // root-owned folder of mode 1777 with a root-owned entry gives false for uid 1000.
    return !(st.st_mode & S_ISVTX) || st.st_uid == ::geteuid() || entry.st_uid == ::geteuid();
}

// A restore's copy that root's program made at a private name of the place's
// folder: a file there that is not the person's can only be root's, or its
// owner's, and root's program, asked, removes only its own.
std::vector<left_by_root_t> restore_left(const action_record_t& record, const fileact::act_report_t& report) {
    std::vector<left_by_root_t> left;
    fileact::unique_fd_t folder;
    try {
        // A place the person cannot walk to holds nothing they could see, so the list is empty.
        folder = fileact::walk_to_folder(record.request.to_folder);
    } catch (const fileact::act_failure_t&) {
        return left;
    }
    // The report may tell a name more than once; only its first telling is kept, in order.
    std::vector<std::string> seen;
    for (const std::string& name : report.names.parts) {
        if (std::find(seen.begin(), seen.end(), name) != seen.end())
            continue;
        seen.push_back(name);
        struct stat st;
        // With AT_SYMLINK_NOFOLLOW a link at the name is not S_ISREG and is skipped. So is a file
        // of the person's own, which is not root's to remove.
        if (::fstatat(folder.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) &&
            st.st_uid != ::geteuid())
            left.push_back(left_by_root_t{name, true, true});
    }
    return left;
}

} // namespace

std::string left_in_path(const action_record_t& record) {
    const fileact::act_request_t& r = record.request;
    if (r.kind != fileact::act_kind_t::restore)
        return r.path;
    // A "/" is added only where to_folder lacks one: "/d" or "/d/" with "x" both give "/d/x".
    return r.to_folder + (!r.to_folder.empty() && r.to_folder.back() == '/' ? "" : "/") + r.to_name;
}

std::vector<left_by_root_t> left_by_root(const action_record_t& record) {
    std::vector<left_by_root_t> left;
    const boost::optional<fileact::act_report_t> report = roots_report(record);
    if (!report)
        return left;
    if (record.request.kind == fileact::act_kind_t::restore)
        return restore_left(record, *report);
    fileact::folder_entry_t entry;
    try {
        entry = fileact::walk_to_entry(record.request.path);
    } catch (const fileact::act_failure_t&) {
        // A folder the person cannot reach: nothing they can see is left.
        return left;
    }
    const int folder = entry.folder.get();
    const fileact::file_identity_t& judged = record.request.judged;
    std::vector<std::string> seen;
    for (const std::string& name : report->names.asides) {
        if (std::find(seen.begin(), seen.end(), name) != seen.end())
            continue;
        seen.push_back(name);
        struct stat st;
        const boost::optional<fileact::file_identity_t> id = fileact::file_identity_t::of(folder, name);
        // A name that has gone, or cannot be identified, holds nothing left.
        if (!id || ::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        const bool is_judged = id->same_content(judged);
        // A name holding the judged content is never also called root's copy. The copy test runs
        // only when the report names a made file.
        const bool is_copy = !is_judged && report->names.made && id->same_content(*report->names.made);
        // Names the person may remove are not listed here.
        if ((is_judged || is_copy) && !person_may_remove(folder, st))
            left.push_back(left_by_root_t{name, is_copy, false});
    }
    return left;
}

// Each name is joined to the result path's folder. Its wording is chosen in order: restoring, then
// copy, then remove, else original. For example, a remove leaving ".a" in "/d" gives "<path> - why
// - the file is left at /d/.a - then".
std::string left_by_root_text(const action_record_t& record, const std::vector<left_by_root_t>& left,
                              const std::string& why, const std::string& then) {
    std::string text = pel_utils::display_path(record.result.path) + " - " + why;
    const std::string folder = pel_utils::dir_name(record.result.path);
    for (const left_by_root_t& l : left) {
        const char* what = l.restoring ? gettext("the unfinished copy made as root to put it back is left at")
                           : l.copy    ? gettext("the cured copy made as root is left at")
                           : record.request.kind == fileact::act_kind_t::remove ? gettext("the file is left at")
                                                                                : gettext("the original is left at");
        text += std::string(" - ") + what + " " + pel_utils::display_path(folder + "/" + l.name);
    }
    return text + " - " + then;
}

void add_finish_report(action_record_t& record, const std::string& text) {
    const boost::optional<fileact::act_report_t> earlier = roots_report(record);
    // Nothing is merged when the earlier report already has its set line, or when the text is
    // empty or the same report again.
    if (!earlier || earlier->names.set || text.empty() || text == record.roots)
        return;
    try {
        const fileact::act_report_t finish = fileact::parse_report(text);
        if (!finish.names.set)
            return;
        const std::string lines =
            fileact::aside_line(finish.names.asides.back()) + fileact::set_line(finish.names.asides.back());
        // Before the earlier report's last line when it had one: what root's
        // program said it did stays what it said last.
        std::string merged = record.roots + lines;
        if (earlier->outcome) {
            // Searching from size()-2 skips the final newline and finds the one ending the line
            // before. With "a\nb\nc\n" it finds index 3, so the lines go in before "c\n". With a
            // single line, npos puts them first.
            const std::string::size_type last = record.roots.rfind('\n', record.roots.size() - 2);
            const std::string::size_type at = last == std::string::npos ? 0 : last + 1;
            merged = record.roots.substr(0, at) + lines + record.roots.substr(at);
        }
        // The merged text must parse before it replaces the record's report. Either parse failing
        // leaves record.roots unchanged and is journaled.
        fileact::parse_report(merged);
        record.roots = merged;
    } catch (const std::exception& e) {
        PEL_LOG(LOG_WARNING, record.result.path << ": root's report of its finish: " << e.what());
    }
}

} // namespace pel_actions
