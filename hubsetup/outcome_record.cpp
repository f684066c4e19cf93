#include "hubsetup/outcome_record.h"

#include "base/agent_dialog_record.h"
#include "hubsetup/fcntl_lock_file.h"

namespace hubsetup {

namespace {

fcntl_lock_file* file = nullptr;
pel_utils::dialog_record_t record;
// An apply's end was not known: the settings stay unknown whatever follows,
// short of an apply that goes through.
bool uncertain = false;

void write(pel_utils::dialog_state_t state) {
    record.state = state;
    if (file)
        file->write(pel_utils::dialog_record_text(record));
}

} // namespace

void keep_outcome_in(fcntl_lock_file* lock) {
    file = lock;
    if (!lock)
        return;
    record.started = pel_utils::dialog_time_t::clock::now();
    uncertain = false;
    write(pel_utils::dialog_state_t::open);
}

void outcome_applying() { write(pel_utils::dialog_state_t::applying); }

void outcome_after_apply(bool applied, bool known) {
    if (applied) {
        uncertain = false;
        write(pel_utils::dialog_state_t::applied);
        return;
    }
    if (!known)
        uncertain = true;
    write(uncertain ? pel_utils::dialog_state_t::unknown : pel_utils::dialog_state_t::open);
}

void outcome_at_end() {
    if (record.state == pel_utils::dialog_state_t::applied)
        return;
    // A script's run still going is stopped with the dialog, half-way.
    if (record.state == pel_utils::dialog_state_t::applying)
        uncertain = true;
    write(uncertain ? pel_utils::dialog_state_t::unknown : pel_utils::dialog_state_t::not_applied);
}

} // namespace hubsetup
