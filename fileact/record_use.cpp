#include "fileact/record_use.h"

#include <exception>

#include "fileact/act_failure.h"
#include "fileact/folder_walk.h"

namespace fileact {

namespace {

// A restore whose new file has its name at the place: the record was spent
// then, whoever removed the stored entry and whenever.
bool placed(const roots_record_t& record) {
    if (!record.placing)
        return false;
    try {
        const folder_entry_t entry = walk_to_entry(record.path);
        const boost::optional<file_identity_t> there = file_identity_t::of(entry.folder.get(), entry.name);
        return there && there->same_content(*record.placing);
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
    const record_use_t unknown = record.uid == record.asker ? record_use_t::unsure : record_use_t::needed;
    if (!record.handle || persons_folder < 0)
        return unknown;
    struct stat st;
    switch (look_by_handle(*record.handle, persons_folder, st)) {
    case handle_look_t::gone:
        // The person's own file may go on as a copy of it (the Quarantine on
        // another file system); another user's is restored only as the very
        // file root left.
        return unknown == record_use_t::unsure ? unknown : record_use_t::spent;
    case handle_look_t::there: {
        // Root's copy of another owner's file is restored only as root left
        // it: written since, it never is again.
        if (record.made &&
            (static_cast<uint64_t>(st.st_ino) != static_cast<uint64_t>(record.made->inode) ||
             static_cast<uint64_t>(st.st_size) != record.made->size ||
             st.st_mtim.tv_sec != record.made->mtime_seconds || st.st_mtim.tv_nsec != record.made->mtime_nanoseconds))
            return record_use_t::spent;
        return record_use_t::needed;
    }
    case handle_look_t::unknown:
        break;
    }
    return unknown;
}

} // namespace fileact
