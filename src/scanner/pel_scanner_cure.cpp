#include "scanner/pel_scanner_cure.h"

#include <libintl.h>

#include <cstdio>
#include <utility>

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

// What the daemon's own lines say of the object sent (or of a member of
// it); lines made from the code say nothing the code does not, and a line
// about another object nothing of this one.
struct named_t {
    bool incurable = false;
    // A line calls the object sent itself incurable, not only a member.
    bool incurable_itself = false;
    bool threat = false;
    // The first error line's description, if any.
    std::string error;
};

named_t named_in(const std::vector<std::string>& report, const std::string& object) {
    named_t named;
    for (const std::string& line : report) {
        const auto entry = kavex::parser::parse_line(line);
        if (!entry || !kavex::parser::is_about(*entry, object))
            continue;
        if (entry->type == kavex::parser::entry_incurable) {
            named.incurable = true;
            named.incurable_itself = named.incurable_itself || entry->path == object;
        } else if (entry->global_type == kavex::parser::global_threat)
            named.threat = true;
        else if (entry->global_type == kavex::parser::global_error && named.error.empty())
            named.error = get_description(entry->type);
    }
    return named;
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
    const named_t named = named_in(answer.report(), outcome.path);
    const bool failed = (code & (answer_code::error | answer_code::aborted)) != 0 || code == answer_code::read_error;
    if ((code & answer_code::cured) && !failed) {
        // The cured content replaces the file: only when the daemon's own
        // lines name a threat in the object sent, or in a member of it, is
        // it the object cured. A cured code over lines that say the object
        // is fine, lines about another object, or none, is no verdict.
        if (!named.threat) {
            outcome.reason = gettext("the daemon named no threat");
            return;
        }
        // Nor when its own lines call the object itself incurable: the
        // answer says both, and the content it sends may be anything but
        // the file cured.
        if (named.incurable_itself) {
            outcome.reason = gettext("the daemon's lines call it incurable");
            return;
        }
        outcome.verdict = cure_outcome_t::cured;
        // Shared, not copied: the cured copy may be as large as the file.
        outcome.content = answer.cured_content();
        return;
    }
    // A daemon that failed on the object judged nothing for certain, even
    // where its lines say incurable: the file is left.
    if (failed) {
        if (!named.error.empty())
            outcome.reason = named.error;
        else if (code & answer_code::aborted)
            outcome.reason = gettext("scanning is aborted");
        else if (code == answer_code::read_error)
            outcome.reason = gettext("read error");
        else
            outcome.reason = gettext("the daemon reported an error");
        return;
    }
    // Named incurable, and a threat named: a line that calls the object
    // incurable names no threat in it.
    if (named.incurable && named.threat) {
        outcome.verdict = cure_outcome_t::incurable;
        return;
    }
    if (!named.error.empty()) {
        outcome.reason = named.error;
        return;
    }
    // Only a threat the daemon named: its threat bits alone, or lines that
    // say the object is fine, are no verdict on the file.
    if (named.threat) {
        outcome.verdict = cure_outcome_t::incurable;
        return;
    }
    outcome.reason = gettext("the daemon named no threat");
}

} // namespace pel
