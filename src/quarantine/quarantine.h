#pragma once
// src/quarantine: the quarantine store.
// Uses log, base, desktop, conf, sockets, journal, monitor and agent; nothing above.
//
// The quarantine store: one flat directory of files, each beside the
// information file that says where it came from and what was found in it.
// Other programs (the on-access monitor) write into the same directory.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <boost/shared_ptr.hpp>

#include "quarantine/qu_file.h"

namespace pel {

class quarantine_t {
public:
    typedef std::vector<boost::shared_ptr<qu_file_t>> file_list_t;

    // mode, uid or gid -1: leave that property of stored files as it is.
    quarantine_t(const std::string& directory, uint32_t mode, uint32_t uid, uint32_t gid);

    // Moves (copy false) or copies the file at file.current_path into the
    // store. The information file is in place before the file arrives, so
    // no stored file is ever without it; a failure leaves the file where it
    // was. Refuses a record without an original name or already in the store.
    void to_quarantine(qu_file_t& file, bool copy);
    // A copy marked "temp", made before a destructive action.
    void make_backup(qu_file_t& file);
    // Puts the file back at its original name with its stored mode and owner,
    // replacing what lies there only by the final rename: on any failure the
    // target and the entry stay as they were.
    void restore(qu_file_t& file);
    // Deletes the stored file and its information file.
    void remove(qu_file_t& file);
    // Every stored file, sorted by path; entries that cannot be read as
    // files are reported and left out. A directory that cannot be listed is
    // reported and gives an empty list.
    file_list_t get_file_list() const;
    void create_info_file(const qu_file_t& file) const;

    static bool is_info_file_name(const std::string& name);

    // For tests: called with the name of each step of to_quarantine once it
    // is done ("info_written", "old_removed", "moved").
    void set_step_hook(std::function<void(const char*)> hook) { step_hook_ = std::move(hook); }

private:
    std::string choose_name(const qu_file_t& file) const;
    void apply_store_rights(const std::string& path) const;
    void step(const char* name) const;

    std::string directory_;
    uint32_t mode_;
    uint32_t uid_;
    uint32_t gid_;
    std::function<void(const char*)> step_hook_;
};

} // namespace pel
