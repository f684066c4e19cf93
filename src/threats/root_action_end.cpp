#include "threats/root_action_end.h"

#include <exception>

#include "threats/act_evidence.h"
#include "threats/action_end.h"
#include "threats/action_failure.h"
#include "threats/action_records.h"
#include "threats/finish_as_root.h"

namespace pel_actions {

void end_roots_action(const std::string& name, action_record_t action, const root_act_end_t& end) {
    act_evidence_t evidence;
    evidence.cancelled = end.cancelled;
    action.roots = end.report_text;
    try {
        rewrite_action(name, action);
    } catch (const std::exception& e) {
        // The report stays, named by the record, for the next start.
        report_failure(e.what());
        return;
    }
    if (end.report)
        end.report->remove();
    // Root's program ended before it was done, leaving what only root can
    // finish: the record stays for the next start.
    if (keep_for_root(action))
        return;
    end_action(name, action, evidence);
}

} // namespace pel_actions
