#pragma once
// Content root took of another user's file, or of root's (a move's copy or a
// backup in the person's folder), put back at its place as a new file of
// root's own making, never as the stored file itself: whoever holds the
// stored name, a descriptor of it or an access control list entry on it,
// holds nothing of what arrives at the place.
//
// The new file is made in the place's folder without a name (or, where the
// file system refuses that, at a private name recorded first), the recorded
// owner's and group's with mode 0600 and none of what the folder gave it
// before its first byte; the stored content is copied into it while its
// digest is taken of exactly the bytes copied and compared with the record;
// it then gets the original's extended attributes (from the record, or from
// the stored file root made where a record of an earlier version says so),
// mode (never a set-ID bit, no capabilities; no group bits where nothing
// says whether an access control list gave them their meaning) and time of
// change, is synced and recorded, and only then named at the place, never
// over anything. Named, it spends the record, whoever removes the stored
// entry and whenever: the stored entry goes while it still holds root's
// file, and the record goes. A run cut before the name leaves nothing at the
// place and the entry restorable again; one cut after it is finished by the
// next restore of the entry, which finds its new file there and makes no
// second.
#include <string>

#include "fileact/act_names.h"
#include "fileact/file_identity.h"
#include "fileact/roots_records.h"

namespace fileact {

// The stored entry, opened and looked at as the very file root made.
struct stored_entry_t {
    int folder = -1;
    std::string name;
    int fd = -1;
    file_identity_t identity;
};

// What a restore cut short left at its private name in the place's folder
// (`record.placing_name`) goes: its new file, or the empty file root made
// there before it could record it; anything else at the name stays.
void drop_placing(int place, const roots_record_t& record);

// Whether the entry `name` of the place's folder is the new file a restore
// of `record` named there (`record.placing`), as root left it
// (roots_own_file.h): a file made at its inode number since is not.
bool holds_placed(int place, const std::string& name, const roots_record_t& record);

// Throws act_failure_t (changed when the content is not what was recorded);
// nothing is then named at the place. Returns the file now at the place.
file_identity_t restore_copy(roots_records_t& records, const std::string& record_name, roots_record_t record,
                             const stored_entry_t& stored, int place, const std::string& name,
                             const act_names_t& names);

} // namespace fileact
