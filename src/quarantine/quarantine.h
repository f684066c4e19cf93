#pragma once
// src/quarantine: the quarantine store.
// Uses log, base, desktop, conf, sockets, journal, monitor and agent; nothing above.
//
// The quarantine store: one flat directory of files, each beside the
// information file that says where it came from and what was found in it.
// Other programs (the on-access monitor) write into the same directory.
#include <sys/stat.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <boost/optional.hpp>
#include <boost/shared_ptr.hpp>

#include "fileact/file_identity.h"
#include "quarantine/qu_file.h"
#include "quarantine/restore_record.h"

namespace pel {

class quarantine_t {
public:
    typedef std::vector<boost::shared_ptr<qu_file_t>> file_list_t;

    // mode, uid or gid -1: leave that property of stored files as it is.
    quarantine_t(const std::string& directory, uint32_t mode, uint32_t uid, uint32_t gid);

    // Moves (copy false) or copies the file at file.current_path into the
    // store, under a name of its own: never in place of an earlier entry,
    // whatever its path or state. The information file is in place before
    // the file arrives, so no stored file is ever without it; a failure
    // leaves the file where it was. A file is renamed into the store where
    // it can be; a copy (another file system, a copy asked for, or a file
    // with other names, which must not be able to change the stored one
    // through them) is named only once whole, and the file leaves its place
    // only after that: an end in the middle never leaves a cut copy as an
    // entry. Refuses a record without an original name or already in the
    // store. `before_placing` is told the name the file takes in the store
    // before anything is written there (a caller that must recognise a
    // store that finished after an end in the middle records it); what it
    // throws stops the store with nothing done. `earlier` is the name an
    // earlier store of the same file was given (recorded so): where that
    // store named its copy and ended before the file left its place, the
    // store is finished (the file goes, the copy is its entry); where it
    // left only its information, the name is taken again. A failure names
    // the place that failed: the store where it is full or refuses the
    // file, the file where it cannot be read or taken away. The entry's
    // arrival is the moment it is put in, whatever its time says.
    void to_quarantine(qu_file_t& file, bool copy, const std::function<void(const std::string&)>& before_placing = {},
                       const std::string& earlier = "");
    // A copy marked "temp", made before a destructive action.
    void make_backup(qu_file_t& file);
    // A restore the program's end cut short, finished at the next start: the
    // file now at its place (current_path), the restore's purpose, whether a
    // file at that place was replaced (and is gone), and what is told after
    // the restore's own line: where the file it replaced is kept, when the
    // person changed what is at the place since.
    struct settled_restore_t {
        qu_file_t file;
        std::string purpose;
        bool replaced;
        std::string note;
    };

    // Puts the file back at its original name with its stored mode and
    // owner, in place of whatever lies there that is not a folder. Returns
    // whether a file was replaced.
    bool restore(qu_file_t& file);
    // The same, replacing at the original name only `replaced`, the entry
    // that lay there when the person agreed to overwrite it, compared whole
    // right before it is replaced (none: nothing at all); anything else
    // found there, that entry changed since included, fails the restore.
    // The file is at
    // one place at every moment: in the store beside its information file,
    // or at its original name with the information file gone. A record of
    // the restore, kept beside the entry until it is done, lets
    // settle_restores finish or undo it should the program end meanwhile;
    // `purpose` is kept in it for that. On a failure the target and the
    // entry stay as they were.
    bool restore(qu_file_t& file, const boost::optional<fileact::file_identity_t>& replaced,
                 const std::string& purpose = "");
    // The same, of `chosen` alone: the stored file the person chose, as it
    // was shown to them. Anything else at its name (or nothing) is left as
    // it is, and the restore fails with a text naming the entry. The file
    // is renamed only right after a look at its name finds it, copied only
    // through a descriptor of it, and removed from the store only as it.
    // `placed` is set to the file put at the target, as it was put there.
    bool restore(qu_file_t& file, const fileact::file_identity_t& chosen,
                 const boost::optional<fileact::file_identity_t>& replaced, const std::string& purpose,
                 fileact::file_identity_t& placed);
    // Finishes the restores an earlier run left under way whose file had
    // reached its place, and undoes the others (the file back in the store
    // as it was); returns those it finished. Every file is taken for the
    // one the record names only by its whole identity
    // (fileact/file_identity.h), never by an inode number another file may
    // have taken since: the file at the target for the one the restore
    // placed (or that file written to since, where the file system keeps
    // birth times), a copy beside the target (under a private name of ours)
    // for the one it made, what the exchange took out of the target for
    // what the person agreed to have replaced, the stored file for the one
    // it found. Anything else stays where it is, and `not_done` is told why
    // where the restore would have acted on it. A restore whose file was
    // placed and then changed keeps what it replaced (settled_restore_t).
    // A restore undone is told to `not_done` with where its file is, and so
    // is one whose file is neither in the store as found nor at its place
    // as placed. A record of an earlier version, which names the files by
    // inode number alone, finishes or undoes nothing: the entry and every
    // file stay, the record goes, and `not_done` is told. Only the one
    // instance of the program may call it, before it restores anything.
    std::vector<settled_restore_t> settle_restores(const std::function<void(const std::string&)>& not_done = {});
    // Deletes the stored file and its information file, the information
    // first: cut short between the two, the file stays listed, of unknown
    // origin. A file that cannot be deleted keeps its information.
    void remove(qu_file_t& file);
    // Deletes the information files of this program's entries whose file is
    // gone, left by an end of the program in the middle of putting a file
    // in (or, in older versions, of taking one out), and the copies it was
    // writing into the store and had not named; returns their paths. Only a
    // file that reads as an information file of this program's and that no
    // other information file names as its stored file is taken for one:
    // a stored file, whatever its name, stays. Those of other programs stay
    // too: such a program may be about to put the file beside its
    // information. Only the one instance of the program may call it, while
    // it puts nothing into the store.
    std::vector<std::string> drop_orphan_info_files();
    // Every stored file, sorted by path: every file of the folder but
    // information files and this program's copies not named yet (see
    // qu_names.h); entries that cannot be read as files are reported and
    // left out. A directory that cannot be listed is reported and gives an
    // empty list.
    file_list_t get_file_list() const;
    void create_info_file(const qu_file_t& file) const;

    static bool is_info_file_name(const std::string& name);

    // For tests: called with the name of each step of to_quarantine once it
    // is done ("info_written"; where the file is copied in,
    // "copy_piece_written" after each piece and "copy_named" once the whole
    // copy has its name; "moved"), of remove ("remove_halfway": the
    // information file is gone, the stored file not yet), and of restore
    // ("restore_marked", "restore_mode_set"; when the file is copied to
    // another file system "restore_copy_named" (the copy's name on record,
    // nothing made yet), "restore_copy_recorded" (the copy made and empty),
    // "restore_copy_piece_written" after each piece and "restore_copied"
    // (whole, and so on record); "restore_placed", "restore_old_dropped"
    // when a file was replaced, "restore_stored_dropped" once the stored
    // file a copy was made of is gone, "restore_record_dropped": the
    // information is gone, the record not yet). A staged build's program-level tests reach
    // the same steps through the environment (base/staged_cue.h).
    void set_step_hook(std::function<void(const char*)> hook) { step_hook_ = std::move(hook); }

private:
    std::string choose_name(const qu_file_t& file) const;
    void move_in(const std::string& from, const std::string& to) const;
    struct stat copy_in(const std::string& from, const std::string& to, struct stat& copy) const;
    void take_away(const std::string& from, const struct stat& copied, const std::string& to,
                   const struct stat& copy) const;
    bool finish_earlier_store(qu_file_t& file, const std::string& earlier) const;
    void drop_cut_store_info(const qu_file_t& file, const std::string& earlier) const;
    void apply_store_rights(const std::string& path) const;
    void step(const char* name) const;

    std::string directory_;
    uint32_t mode_;
    uint32_t uid_;
    uint32_t gid_;
    std::function<void(const char*)> step_hook_;
};

} // namespace pel
