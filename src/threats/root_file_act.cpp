#include "threats/root_file_act.h"

#include <unistd.h>

#include <cerrno>

#include "base/values.h"
#include "threats/actions_env.h"
#include "threats/root_records_room.h"
#include "threats/root_question.h"

namespace pel_actions {

std::string file_act_program() { return pel::values::kavex_bin_dir() + "/kavex-file-act"; }

std::string report_text_of(int fd) {
    // One more than a report may hold: a longer text is refused whole when
    // it is read.
    const std::size_t most = 4097;
    std::string text;
    char buf[512];
    while (text.size() < most) {
        const ssize_t n = ::pread(fd, buf, std::min(sizeof buf, most - text.size()), static_cast<off_t>(text.size()));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        text.append(buf, static_cast<std::size_t>(n));
    }
    return text;
}

void act_as_root(fileact::act_request_t request, const boost::function<void(const root_act_end_t&)>& ended,
                 boost::shared_ptr<const held_tmp_t> report) {
    refuse_when_roots_records_full(request);
    // Made and held before root is asked: root's program writes only into
    // this file, and what it wrote is read through this descriptor.
    request.report = report->path();
    pel::pel_su_t::command_t command = {file_act_program()};
    for (const std::string& arg : fileact::request_args(request))
        command.push_back(arg);
    env().run_as_root(command, root_question_text(request), [report, ended](const pel::su_outcome_t& outcome) {
        root_act_end_t end;
        end.cancelled = outcome.cancelled;
        end.report_text = report_text_of(report->fd());
        end.report = report;
        ended(end);
    });
}

} // namespace pel_actions
