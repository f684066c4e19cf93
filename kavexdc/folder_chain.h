#pragma once
// The folders a walked file's path passes through, from "/" (the working
// folder for a relative path) down to the one that holds the file, with
// each link followed on the way, as the walk looked at them (see
// step_walk.h).
//
// The daemon is handed the path, not the file: a folder along it renamed
// or exchanged after the walk looked at the file, and put back once the
// daemon has read, makes it read another file while the walked one stays
// as it was. Such a folder's time of change of status moved, and nobody
// can set it back (see path_step.h for where that tells a move). A change
// made before the path went to the daemon is no matter: the daemon read
// later, and a folder that lay elsewhere then still does, or moved again.
// So an answer that matters asks the path again, from "/" one name at a
// time, and finds the folders of the walk, none moved since the path went
// out; only then is it about the walked file.
//
// The files of one folder share one chain, and a folder's chain shares its
// parent's: a scan holds a step per folder it is in, however many files
// wait. A chain never changes once made, and may pass between threads.
#include <time.h>

#include <memory>
#include <string>

#include "fileact/unique_fd.h"
#include "kavexdc/path_step.h"

class folder_chain_t {
public:
    // None: the folders could not be looked at.
    folder_chain_t() = default;

    explicit operator bool() const { return last_ != nullptr; }

    // This chain with `step` after its last one.
    folder_chain_t below(const path_step_t& step) const;

    // The folder that holds the last name of `path`, reached through the
    // steps of this chain, none of which changed at or after `since` (see
    // path_step_t::changed_since), open with O_PATH; none otherwise, and
    // for no chain.
    fileact::unique_fd_t reach_unchanged(const std::string& path, const struct timespec& since) const;

private:
    struct step_t;
    std::shared_ptr<const step_t> last_;
};
