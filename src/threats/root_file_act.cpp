#include "threats/root_file_act.h"

#include <syslog.h>

#include <exception>

#include <boost/make_shared.hpp>
#include <boost/shared_ptr.hpp>

#include "base/values.h"
#include "log/pel_log.h"
#include "threats/actions_env.h"
#include "threats/held_tmp.h"
#include "threats/left_scratch_files.h"

namespace pel_actions {

std::string file_act_program() { return pel::values::kavex_bin_dir() + "/kavex-file-act"; }

void act_as_root(fileact::act_request_t request, const boost::function<void(const root_act_end_t&)>& ended,
                 boost::shared_ptr<const held_tmp_t> report) {
    // Made and held before root is asked: root's program writes only into
    // this file, and what it wrote is read through this descriptor.
    if (!report)
        report = boost::make_shared<held_tmp_t>(held_tmp_t::file(scratch_prefix));
    request.report = report->path();
    pel::pel_su_t::command_t command = {file_act_program()};
    for (const std::string& arg : fileact::request_args(request))
        command.push_back(arg);
    env().run_as_root(command, [report, ended](const pel::su_outcome_t& outcome) {
        root_act_end_t end;
        end.cancelled = outcome.cancelled;
        try {
            end.outcome = fileact::read_report(report->fd());
        } catch (const std::exception& e) {
            PEL_LOG(LOG_WARNING, report->path() << ": " << e.what());
        }
        report->remove();
        ended(end);
    });
}

} // namespace pel_actions
