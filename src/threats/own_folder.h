#pragma once
// A folder of the program's own in the per-user temporary folder (the
// folder itself, "kept", a folder of a kept backup, the folder of a move),
// opened without following a link and held open: every look and every step
// in it (openat, renameat, unlinkat) is made relative to the open folder,
// so that no name a process of the person's changes meanwhile, a link put
// in the folder's place included, leads anywhere else. The Quarantine's
// calls, which take paths, are given a path through the open folder
// (reach), never its names again.
#include <string>
#include <vector>

#include "fileact/unique_fd.h"

namespace pel_actions {

class own_folder_t {
public:
    // No folder.
    own_folder_t() = default;

    // The per-user temporary folder, reached from the home (resolved once,
    // file_act_paths.h) one name at a time without a link on the way; no
    // folder when it cannot be, errno then ENOENT when it is not there, and
    // anything else refused and told once (refused_folder.h).
    static own_folder_t tmp();
    // The same, made first where nothing is at its name (in ~/.kavex,
    // reached the same way), for the start's own folders in it; a refusal
    // is not told here: the start tells it once it looks into the folder.
    static own_folder_t made_tmp();
    // The folder `name` of this one: a folder of this user's, never a link
    // nor anything else. No folder when it is not, errno then ENOENT when
    // nothing is at the name, ENOTDIR for anything else there.
    own_folder_t folder(const std::string& name) const;
    // The same, a refusal told once (refused_folder.h): for the folders of
    // the program's own that it looks into whatever a record says (the
    // records' folder, "kept").
    own_folder_t folder_told(const std::string& name) const;

    bool valid() const { return fd_.valid(); }
    int fd() const { return fd_.get(); }
    // The path it was reached by, for what is told.
    const std::string& path() const { return path_; }
    std::string path_of(const std::string& name) const { return path_ + "/" + name; }

    // What is at `name`: 0 for a regular file of this user's, or another
    // user's as root's program leaves one in the person's folder (one name,
    // readable by its owner alone); ENOENT for nothing, EINVAL for another
    // kind of file (a link too), EPERM for any other file of another user's,
    // or the error of the look.
    int look_at_file(const std::string& name) const;
    // The names of its entries, "." and ".." left out.
    std::vector<std::string> names() const;
    // `text` whole at `name`, or nothing there: written at a private name of
    // the folder, synced, and only then named (over what is at the name only
    // with `replace`), the folder synced after. Returns 0, or the error of
    // the step that failed, the private name gone again.
    int write_whole(const std::string& name, const std::string& text, bool replace) const;

    // `name` as a path that reaches it through the open folder.
    std::string reach(const std::string& name) const;
    // `text`, which may name paths of reach(), with the folder's own path
    // in their place.
    std::string told(std::string text) const;

private:
    own_folder_t(fileact::unique_fd_t fd, std::string path);
    static own_folder_t open_tmp(bool make, bool tell);

    fileact::unique_fd_t fd_;
    std::string path_;
};

} // namespace pel_actions
