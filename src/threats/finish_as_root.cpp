#include "threats/finish_as_root.h"

#include <libintl.h>
#include <syslog.h>

#include <exception>
#include <vector>

#include <boost/make_shared.hpp>
#include <boost/shared_ptr.hpp>

#include "fileact/act_report.h"
#include "fileact/finish_request.h"
#include "log/pel_log.h"
#include "threats/act_evidence.h"
#include "threats/action_end.h"
#include "threats/action_failure.h"
#include "threats/action_records.h"
#include "threats/actions_env.h"
#include "threats/actions_under_way.h"
#include "threats/held_tmp.h"
#include "threats/left_by_root.h"
#include "threats/left_scratch_files.h"
#include "threats/root_file_act.h"
#include "threats/root_question.h"

namespace pel_actions {

namespace {

void tell_left(const action_record_t& record, const std::vector<left_by_root_t>& left, const std::string& why,
               const std::string& then) {
    const std::string text = left_by_root_text(record, left, why, then);
    PEL_LOG(LOG_WARNING, text);
    if (env().journal)
        env().journal(pel::notify::errors, text);
}

// Root's program said it has no record of its own of that action: nothing
// it left is known to root, whoever wrote the record here (an earlier
// version, or a process of the person's), and root will never finish it.
bool unrecorded_by_root(const std::string& text) {
    try {
        const fileact::act_report_t said = fileact::parse_report(text);
        return said.outcome && !said.outcome->done && said.outcome->step == fileact::act_step_t::unrecorded;
    } catch (const std::exception&) {
        return false;
    }
}

void finished(const std::string& name, action_record_t record, const boost::shared_ptr<const held_tmp_t>& report,
              const pel::su_outcome_t& outcome) {
    const std::string path = record.result.path;
    const std::string text = report_text_of(report->fd());
    if (unrecorded_by_root(text)) {
        tell_left(record, left_by_root(record),
                  gettext("the command run as root has no record of its own that allows it"),
                  gettext("root does not finish it"));
        report->remove();
        remove_action(name);
        release_file(path);
        return;
    }
    add_finish_report(record, text);
    try {
        rewrite_action(name, record);
    } catch (const std::exception& e) {
        // The report stays, named by the record, for the next start.
        report_failure(e.what());
        release_file(path);
        return;
    }
    report->remove();
    const std::vector<left_by_root_t> left = left_by_root(record);
    if (left.empty()) {
        // Root's step came back now: judged as a live end.
        end_action(name, record, act_evidence_t());
    } else {
        tell_left(record, left,
                  outcome.cancelled ? gettext("the question for root's password was cancelled")
                                    : gettext("the command run as root did not finish it"),
                  gettext("root is asked again at the next start"));
    }
    release_file(path);
}

void ask(const std::string& name, action_record_t record, const std::vector<left_by_root_t>& left) {
    const std::string path = record.result.path;
    try {
        const auto report = boost::make_shared<const held_tmp_t>(held_tmp_t::file(scratch_prefix));
        // Named by the record before root is asked: a start after an end in
        // the middle claims it, or waits while root's program holds it.
        record.request.report = report->path();
        try {
            rewrite_action(name, record);
        } catch (...) {
            report->remove();
            throw;
        }
        fileact::finish_request_t request;
        request.report = report->path();
        request.path = left_in_path(record);
        request.judged = record.request.judged;
        request.made = fileact::parse_report(record.roots).names.made;
        for (const left_by_root_t& l : left)
            request.names.push_back(l.name);
        pel::pel_su_t::command_t command = {file_act_program()};
        for (const std::string& arg : fileact::finish_args(request))
            command.push_back(arg);
        // Said from the request alone, as the command is made from it.
        const std::string what = root_question_text(request, record.request.kind == fileact::act_kind_t::restore);
        env().run_as_root(command, what, [name, record, report](const pel::su_outcome_t& outcome) {
            finished(name, record, report, outcome);
        });
    } catch (const std::exception& e) {
        // The record stays for the next start.
        report_failure(e.what());
        release_file(path);
    }
}

} // namespace

bool keep_for_root(const action_record_t& record) {
    const std::vector<left_by_root_t> left = left_by_root(record);
    if (left.empty())
        return false;
    tell_left(record, left, gettext("the command run as root ended before it was done"),
              gettext("root is asked to finish or undo it at the next start"));
    return true;
}

bool finish_as_root_later(const std::string& name, const action_record_t& record) {
    const std::vector<left_by_root_t> left = left_by_root(record);
    if (left.empty())
        return false;
    // No other action on the file until root has answered.
    if (!file_taken(record.result.path))
        take_file(record.result.path, "cannot remove");
    if (env().post)
        env().post([name, record, left] { ask(name, record, left); });
    else
        ask(name, record, left);
    return true;
}

} // namespace pel_actions
