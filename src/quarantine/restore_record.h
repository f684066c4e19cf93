#pragma once
// The record of a restore under way. It is written beside the entry before
// the restore changes anything and removed once the restore is done, so that
// a restore the program's end cut short is finished or undone at the next
// start from what it says. It has the form of an information file (the
// entry's record, whose original name is the restore's target, followed by
// the restore's own keys) and a name that ends in "__file_info": every
// reader of the store, this program's or another's, passes it by as it
// passes an information file without its file.
//
// It names each file the restore may act on (the stored file, the copy it
// makes beside the target, and what it may replace there) by its whole
// identity (fileact/file_identity.h), which a new file at an inode one of
// them freed does not share. Earlier versions named them by device and
// inode alone ("restore_stored", "restore_placed", "restore_replaced",
// still written for them); a record without the identities tells nothing
// the next start may act on.
#include <cstdint>
#include <string>

#include <boost/optional.hpp>

#include "fileact/file_identity.h"
#include "quarantine/qu_file.h"

namespace pel {

class qu_restore_record_t {
public:
    typedef fileact::file_identity_t identity_t;

    // The name of the record of a restore of the file stored at `stored`,
    // and back.
    static std::string name_for(const std::string& stored);
    static std::string stored_of(const std::string& record_name);
    static bool is_record_name(const std::string& name);
    // The entry whose information file would bear the record's name.
    static std::string namesake(const std::string& stored);

    std::string text() const;
    // Throws std::runtime_error for a text that is not such a record (an
    // information file of an entry that happens to bear such a name). A
    // record of an earlier version reads with `identified` false and none
    // of the identities.
    static qu_restore_record_t read(const std::string& text);

    // The entry's record, its original name set to where the file goes.
    qu_file_t::qu_file_status_t status;
    // What the caller restores for, given back when the next start finishes
    // the restore.
    std::string purpose;
    // Whether the record names the files by their identities: false only
    // for a record of an earlier version.
    bool identified = true;
    // The stored file as the restore found it, before it got the owner and
    // mode of its place.
    identity_t stored;
    uint32_t stored_mode = 0;
    uint32_t stored_uid = 0;
    uint32_t stored_gid = 0;
    // A copy made beside the target when the store lies on another file
    // system; empty while the stored file itself is renamed.
    std::string staging;
    // The copy as it was made, empty, before any of its content; none
    // before it is made.
    boost::optional<identity_t> copy;
    // What is renamed to the target, as it is right before the rename: the
    // stored file itself, or the copy once whole (its content, its times
    // and its mode given); none while the copy is not whole.
    boost::optional<identity_t> placed;
    // What lay at the target, of any kind, when the person agreed to have it
    // replaced; none: nothing may be.
    boost::optional<identity_t> replaced;
};

} // namespace pel
