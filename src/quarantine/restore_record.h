#pragma once
// The record of a restore under way. It is written beside the entry before
// the restore changes anything and removed once the restore is done, so that
// a restore the program's end cut short is finished or undone at the next
// start from what it says. It has the form of an information file (the
// entry's record, whose original name is the restore's target, followed by
// the restore's own keys) and a name that ends in "__file_info": every
// reader of the store, this program's or another's, passes it by as it
// passes an information file without its file.
#include <sys/stat.h>

#include <cstdint>
#include <string>

#include <boost/optional.hpp>

#include "quarantine/qu_file.h"

namespace pel {

// One entry of a folder, whatever its kind: its device and inode.
struct qu_entry_id_t {
    uint64_t device = 0;
    uint64_t inode = 0;

    // What lies at the path itself (a link is not followed); none when
    // nothing does, `errno` then telling why.
    static boost::optional<qu_entry_id_t> at(const std::string& path);
    static qu_entry_id_t of(const struct stat& st);

    bool operator==(const qu_entry_id_t& other) const { return device == other.device && inode == other.inode; }
    bool operator!=(const qu_entry_id_t& other) const { return !(*this == other); }
};

class qu_restore_record_t {
public:
    // The name of the record of a restore of the file stored at `stored`,
    // and back.
    static std::string name_for(const std::string& stored);
    static std::string stored_of(const std::string& record_name);
    static bool is_record_name(const std::string& name);
    // The entry whose information file would bear the record's name.
    static std::string namesake(const std::string& stored);

    std::string text() const;
    // Throws std::runtime_error for a text that is not such a record (an
    // information file of an entry that happens to bear such a name).
    static qu_restore_record_t read(const std::string& text);

    // The entry's record, its original name set to where the file goes.
    qu_file_t::qu_file_status_t status;
    // What the caller restores for, given back when the next start finishes
    // the restore.
    std::string purpose;
    // The stored file as the restore found it.
    qu_entry_id_t stored;
    uint32_t stored_mode = 0;
    uint32_t stored_uid = 0;
    uint32_t stored_gid = 0;
    // A copy made beside the target when the store lies on another file
    // system; empty while the stored file itself is renamed.
    std::string staging;
    // What is renamed to the target: the stored file itself, or the copy
    // from the moment it is made (before any of its content); none for the
    // moment between the copy's name and the copy, and in records of
    // earlier versions while the copy was being made.
    boost::optional<qu_entry_id_t> placed;
    // What lay at the target and may be replaced; none: nothing may be.
    boost::optional<qu_entry_id_t> replaced;
};

} // namespace pel
