#include "fileact/remove_entry.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>

#include "fileact/act_failure.h"
#include "fileact/folder_walk.h"
#include "fileact/judged_entry.h"
#include "fileact/private_name.h"
#include "fileact/step_hook.h"

namespace fileact {

namespace {

// Renames the entry to the given private name, or to a new one, told before
// it is taken; empty when the file system cannot rename without replacing.
std::string rename_aside(int folder, const std::string& name, const act_names_t& names) {
    for (int tries = 0;; ++tries) {
        const std::string aside = names.aside.empty() ? private_name() : names.aside;
        names.aside_chosen(aside);
        if (::renameat2(folder, name.c_str(), folder, aside.c_str(), RENAME_NOREPLACE) == 0)
            return aside;
        if (errno == EINVAL || errno == ENOSYS)
            return "";
        if (errno != EEXIST || tries == 100 || !names.aside.empty())
            throw act_failure_t(act_step_t::remove, errno);
    }
}

} // namespace

void remove_judged(int folder, const std::string& name, const file_identity_t& judged, const act_names_t& names) {
    check_judged(folder, name, judged);
    const std::string aside = rename_aside(folder, name, names);
    if (aside.empty()) {
        // Without the rename, the unlink right after the look.
        names.unlinking("");
        if (::unlinkat(folder, name.c_str(), 0) != 0)
            throw act_failure_t(act_step_t::remove, errno);
        return;
    }
    if (!entry_is(folder, aside, judged)) {
        // Whatever was put at the name goes back, unless the name is taken
        // again: then it stays at the private name, never over another file.
        ::renameat2(folder, aside.c_str(), folder, name.c_str(), RENAME_NOREPLACE);
        throw act_failure_t(act_step_t::changed, 0);
    }
    step_reached("set aside");
    try {
        names.unlinking(aside);
    } catch (...) {
        ::renameat2(folder, aside.c_str(), folder, name.c_str(), RENAME_NOREPLACE);
        throw;
    }
    if (::unlinkat(folder, aside.c_str(), 0) != 0) {
        const int error = errno;
        ::renameat2(folder, aside.c_str(), folder, name.c_str(), RENAME_NOREPLACE);
        throw act_failure_t(act_step_t::remove, error);
    }
    step_reached("unlinked");
}

void remove_entry(const std::string& path, const file_identity_t& judged, const act_names_t& names) {
    const folder_entry_t entry = walk_to_entry(path);
    remove_judged(entry.folder.get(), entry.name, judged, names);
}

} // namespace fileact
