/*
 * Turns one start's circumstances and what the lock file recorded into a journal kind and a
 * translated sentence. A missing record, or one older than the start, means nothing was recorded
 * for this start. In that case the verdict blames the other open dialog first, then the taken
 * place, and otherwise says the dialog did not run. A record from this start is judged by the
 * state it reached.
 */
#include "windows/es_settings/agent_dialog_verdict.h"

#include <libintl.h>

namespace pel {
namespace es_settings {

dialog_verdict_t judge_dialog(const boost::optional<pel_utils::dialog_record_t>& record,
                              pel_utils::dialog_time_t started_at, bool other_open, bool place_taken) {
    using pel_utils::dialog_state_t;
    if (!record || record->started < started_at) {
        // A wrong password, a front end closed before the dialog came up, a
        // dialog that could not start: nothing of this start was recorded.
        if (other_open)
            return {notify::errors, gettext("It is not known whether the agent settings changed: another agent "
                                            "configuration dialog was open.")};
        // This check comes after other_open, so when both hold, the other dialog is the one named.
        if (place_taken)
            return {notify::errors, gettext("It is not known whether the agent settings changed: something else "
                                            "lies in the place of the agent configuration dialog's lock file.")};
        return {notify::errors, gettext("The agent settings did not change: the agent configuration dialog did not "
                                        "run.")};
    }
    switch (record->state) {
    case dialog_state_t::applied:
        return {notify::info, gettext("Establishing a connection. To complete this procedure, re-select the \"Use "
                                      "central protection server\" checkbox.")};
    // A record still marked open ended without applying, so it is told the same way as not
    // applied.
    case dialog_state_t::open:
    case dialog_state_t::not_applied:
        // Cancelled, or ended after a failure the dialog showed.
        return {notify::info, gettext("The agent settings did not change: the agent configuration dialog ended "
                                      "without applying them.")};
    // The settings may have been partly written, so this is an error and not info.
    case dialog_state_t::applying:
        return {notify::errors, gettext("It is not known whether the agent settings changed: the agent "
                                        "configuration dialog ended while applying them.")};
    // unknown, and any state value outside these cases, falls through to the script's message
    // after the switch.
    case dialog_state_t::unknown:
        break;
    }
    return {notify::errors, gettext("It is not known whether the agent settings changed: the agent configuration "
                                    "script did not finish applying them.")};
}

dialog_verdict_t not_started_verdict() {
    return {notify::info, gettext("The agent settings did not change: the agent configuration dialog was not "
                                  "started.")};
}

} // namespace es_settings
} // namespace pel
