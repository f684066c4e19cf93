#include "fileact/record_use.h"

#include "fileact/act_failure.h"
#include "fileact/folder_walk.h"
#include "fileact/restore_copy.h"
#include "fileact/roots_own_file.h"

namespace fileact {

namespace {

// A restore whose new file has its name at the place: the record was spent
// then, whoever removed the stored entry and whenever.
bool placed(const roots_record_t& record) {
    if (!record.placing)
        return false;
    try {
        const folder_entry_t entry = walk_to_entry(record.path);
        return holds_placed(entry.folder.get(), entry.name, record);
    } catch (const act_failure_t&) {
        return false;
    }
}

// The copy root made is at the place it left it, reached without following
// a link, as root left it.
bool at_its_place(const roots_record_t& record) {
    if (record.left.empty())
        return false;
    try {
        const folder_entry_t entry = walk_to_entry(record.left);
        return is_roots_own(entry.folder.get(), entry.name, *record.made, record.uid);
    } catch (const act_failure_t&) {
        return false;
    }
}

} // namespace

record_use_t use_of(const roots_record_t& record, int persons_folder) {
    if (!record.done)
        return record_use_t::unfinished;
    const bool took = record.kind == act_kind_t::move || record.kind == act_kind_t::remove;
    if (!took || record.digest.empty() || placed(record))
        return record_use_t::spent;
    if (record.uid == record.asker)
        return record_use_t::persons;
    // Another user's file (or root's) is restored only as the very file root
    // made of it (a backup of version 1 names none), as root left it.
    if (!record.made)
        return record_use_t::unsettled;
    if (record.handle && persons_folder >= 0) {
        struct statx found;
        switch (look_by_handle(*record.handle, persons_folder, found)) {
        case handle_look_t::gone:
            return record_use_t::spent;
        case handle_look_t::there:
            // Written since, it never goes back.
            return is_roots_own(found, *record.made, record.uid) ? record_use_t::needed : record_use_t::spent;
        case handle_look_t::unknown:
            break;
        }
    }
    return at_its_place(record) ? record_use_t::needed : record_use_t::unsettled;
}

} // namespace fileact
