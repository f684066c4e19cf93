#pragma once
// The records root's program keeps of its own actions (roots_record.h), in
// a folder of the installation's var that only root may write, one folder
// per person who asked: /var/kavex/file-act/<uid>. Every folder on the way is
// reached without following a link, and taken only as root's own and not
// writable by anyone else; a record is written to a new name, synced, and
// renamed into place, whole or not there. Only root's program reads them:
// nothing the person's side writes is ever taken for one.
//
// A bounded number of records is kept per person: the person cannot make
// root write more than an administrator agreed to, and a record only matters
// while the file it names may still be given back (record_use.h). A run that
// is refused leaves none; the records nothing needs any more go at each new
// action, and at the bound those of actions that never ended, then those of
// the person's own files, then those of other users' files that no look
// finds as root left them, the oldest first. A record a restore is known to
// need (another user's file root left, found as root left it) is never
// dropped: with the bound full of them, no new action is recorded, and so
// none is done, until the person restores or removes some of those files.
#include <sys/types.h>

#include <string>
#include <utility>
#include <vector>

#include "fileact/record_use.h"
#include "fileact/roots_record.h"
#include "fileact/unique_fd.h"

namespace fileact {

class roots_records_t {
public:
    // The most records kept for one person.
    static const std::size_t most = 1000;

    // The person's folder, made where missing; throws act_failure_t (create,
    // or interfered where a folder on the way is not root's alone).
    explicit roots_records_t(uid_t asker);

    // A new record, written before what it records happens; returns its
    // name. `persons_folder`: a folder of the person's where root leaves
    // what it takes, through which those files are looked for (record_use.h);
    // -1 for none. Throws act_failure_t (full, create,
    // write, sync).
    std::string add(const roots_record_t& record, int persons_folder = -1);
    // The record anew under its name; throws act_failure_t.
    void rewrite(const std::string& name, const roots_record_t& record);
    void drop(const std::string& name);
    // The records of actions on this path, with their names; those that do
    // not read are left out.
    std::vector<std::pair<std::string, roots_record_t>> of_path(const std::string& path) const;

    // Where the folders are; for tests and the messages.
    static std::string top();

private:
    void write(const std::string& name, const roots_record_t& record);
    void prune(int persons_folder);
    record_use_t use_of_record(const std::string& name, int persons_folder) const;

    unique_fd_t folder_;
};

} // namespace fileact
