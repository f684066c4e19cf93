#include "threats/root_give_back.h"

#include <libintl.h>
#include <sys/stat.h>
#include <syslog.h>

#include <exception>

#include <boost/make_shared.hpp>

#include "base/display_name.h"
#include "fileact/act_report.h"
#include "log/pel_log.h"
#include "threats/act_reason.h"
#include "threats/actions_env.h"
#include "threats/file_act_paths.h"
#include "threats/held_tmp.h"
#include "threats/left_scratch_files.h"
#include "threats/root_file_act.h"

namespace pel_actions {

namespace {

std::string cannot_give(const std::string& path, const std::string& reason) {
    return std::string(gettext("cannot give")) + " " + pel_utils::display_path(path) + " " +
           gettext("back its owner and group") + " - " + reason;
}

void tell(pel::notify::notify_type type, const std::string& text) {
    PEL_LOG(type == pel::notify::errors ? LOG_WARNING : LOG_INFO, text);
    if (env().journal)
        env().journal(type, text);
}

} // namespace

void give_back_as_root(const std::string& path, const pel::file_identity_t& restored, uint32_t uid, uint32_t gid,
                       uint32_t mode) {
    fileact::act_request_t request;
    request.kind = fileact::act_kind_t::give;
    request.path = reachable_path(path);
    request.judged = restored;
    request.uid = uid;
    request.gid = gid;
    request.mode = mode & 07777;
    try {
        const auto report = boost::make_shared<const held_tmp_t>(held_tmp_t::file(scratch_prefix));
        act_as_root(
            request,
            [path, restored, uid, gid](const root_act_end_t& end) {
                boost::optional<fileact::act_report_t> said;
                try {
                    said = fileact::parse_report(end.report_text);
                } catch (const std::exception& e) {
                    PEL_LOG(LOG_WARNING, end.report->path() << ": " << e.what());
                }
                end.report->remove();
                // Believed where the person's own look agrees.
                struct stat st;
                const bool given = ::lstat(path.c_str(), &st) == 0 && st.st_ino == restored.inode &&
                                   st.st_dev == restored.device && st.st_uid == uid && st.st_gid == gid;
                if (given) {
                    tell(pel::notify::info,
                         pel_utils::display_path(path) + " - " + gettext("its owner and group are given back"));
                } else if (end.cancelled) {
                    tell(pel::notify::errors,
                         cannot_give(path, gettext("the question for root's password was cancelled")));
                } else if (said && said->outcome && !said->outcome->done) {
                    tell(pel::notify::errors, cannot_give(path, act_reason(said->outcome->step, said->outcome->error,
                                                                           changed_since_found())));
                } else {
                    tell(pel::notify::errors, cannot_give(path, gettext("the command run as root did not give them")));
                }
            },
            report);
    } catch (const std::exception& e) {
        tell(pel::notify::errors, cannot_give(path, e.what()));
    }
}

} // namespace pel_actions
