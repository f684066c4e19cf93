#include "threats/root_file_act.h"

#include <syslog.h>
#include <unistd.h>

#include <exception>

#include "base/values.h"
#include "log/pel_log.h"
#include "threats/actions_env.h"
#include "threats/file_act_paths.h"
#include "threats/left_scratch_files.h"

namespace pel_actions {

std::string file_act_program() { return pel::values::kavex_bin_dir() + "/kavex-file-act"; }

void act_as_root(fileact::act_request_t request, const boost::function<void(const root_act_end_t&)>& ended) {
    // Named by the caller where the action's record must know it first.
    if (request.report.empty())
        request.report = unused_tmp_name(scratch_prefix);
    pel::pel_su_t::command_t command = {file_act_program()};
    for (const std::string& arg : fileact::request_args(request))
        command.push_back(arg);
    const std::string report = request.report;
    env().run_as_root(command, [report, ended](const pel::su_outcome_t& outcome) {
        root_act_end_t end;
        end.cancelled = outcome.cancelled;
        try {
            end.outcome = fileact::read_report(report);
        } catch (const std::exception& e) {
            PEL_LOG(LOG_WARNING, report << ": " << e.what());
        }
        ::unlink(report.c_str());
        ended(end);
    });
}

} // namespace pel_actions
