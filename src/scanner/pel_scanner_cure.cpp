#include "scanner/pel_scanner_cure.h"

#include <libintl.h>

#include <cstdio>

#include "kavexdc/parser/entry.h"
#include "scanner/answer_lines.h"
#include "threats/report_helpers.h"

namespace pel {

namespace {

std::string unknown_code_reason(uint32_t code) {
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%x", code);
    return std::string(gettext("the daemon's answer is not known:")) + " " + hex;
}

} // namespace

void judge_cure_answer(const daemon_result_t& answer, cure_outcome_t& outcome) {
    const uint32_t code = answer.code();
    outcome.lines = answer_lines(answer);
    if (answer.ok()) {
        outcome.verdict = cure_outcome_t::clean;
        return;
    }
    outcome.verdict = cure_outcome_t::not_cured;
    if (answer_code::unknown(code)) {
        outcome.reason = unknown_code_reason(code);
        return;
    }
    // Only the daemon's own lines are its words; lines made from the code
    // stand in for a report and name nothing the code does not.
    bool named_incurable = false;
    bool named_threat = false;
    std::string error_line;
    for (const std::string& line : answer.report()) {
        const auto entry = kavex::parser::parse_line(line);
        if (!entry)
            continue;
        if (entry->type == kavex::parser::entry_incurable)
            named_incurable = true;
        else if (entry->global_type == kavex::parser::global_threat)
            named_threat = true;
        else if (entry->global_type == kavex::parser::global_error && error_line.empty())
            error_line = get_description(entry->type);
    }
    const bool failed = (code & (answer_code::error | answer_code::aborted)) != 0 || code == answer_code::read_error;
    if ((code & answer_code::cured) && !failed) {
        outcome.verdict = cure_outcome_t::cured;
        outcome.content = answer.cured_buffer();
        return;
    }
    if (named_incurable) {
        outcome.verdict = cure_outcome_t::incurable;
        return;
    }
    if (failed || !error_line.empty()) {
        if (!error_line.empty())
            outcome.reason = error_line;
        else if (code & answer_code::aborted)
            outcome.reason = gettext("scanning is aborted");
        else if (code == answer_code::read_error)
            outcome.reason = gettext("read error");
        else
            outcome.reason = gettext("the daemon reported an error");
        return;
    }
    if (named_threat || (code & (answer_code::threat | answer_code::suspicious))) {
        outcome.verdict = cure_outcome_t::incurable;
        return;
    }
    outcome.reason = gettext("the daemon named no threat");
}

} // namespace pel
