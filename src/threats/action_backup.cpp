#include "threats/action_backup.h"

#include <libintl.h>
#include <unistd.h>

#include <exception>

#include "base/fs.h"
#include "threats/action_failure.h"
#include "threats/actions_env.h"
#include "threats/pel_actions.h"

namespace pel_actions {

action_backup_t action_backup_t::if_wanted(const pel::qu_file_t& record) {
    action_backup_t backup;
    if (!env().keep_backup || !env().keep_backup())
        return backup;
    // A name of our own in the per-user temporary folder, on the file system
    // of the Quarantine: the copy only moves in.
    const std::string aside = make_temp_file();
    ::unlink(aside.c_str());
    try {
        fs::copy_file(record.current_path, aside);
    } catch (...) {
        ::unlink(aside.c_str());
        throw;
    }
    backup.record_ = record;
    backup.record_.status.state = "temp";
    backup.aside_ = aside;
    return backup;
}

void action_backup_t::keep() {
    if (aside_.empty())
        return;
    pel::qu_file_t stored = record_;
    stored.current_path = aside_;
    try {
        quarantine().to_quarantine(stored, false);
    } catch (const std::exception& e) {
        report_failure(std::string(gettext("cannot keep a backup of")) + " " + record_.status.original_name + " - " +
                       e.what() + " - " + gettext("the copy is left at") + " " + aside_);
    }
    aside_.clear();
}

void action_backup_t::drop() {
    if (aside_.empty())
        return;
    ::unlink(aside_.c_str());
    aside_.clear();
}

} // namespace pel_actions
