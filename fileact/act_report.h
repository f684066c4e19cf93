#pragma once
// The report of the program that acts on a file as root: one line, in a
// file the asking program made and holds, so that what the action did is
// read from it and never from an exit status, which a root front end may
// give as 0 whatever happened. A report says what root's program did as far
// as that file goes: the asking program believes a "done" only where its
// own look at the file agrees.
//
//   done DEVICE INODE SIZE MTIME-SECONDS MTIME-NANOSECONDS
//   refused STEP ERRNO
//
// "done" names the file the action left: the new file of a replace, the
// file at its new name after a move, the removed file after a remove; it is
// only looked for as the same file (device and inode), so its birth is not
// said.
#include <string>

#include <boost/optional.hpp>

#include "fileact/act_failure.h"
#include "fileact/asker.h"
#include "fileact/file_identity.h"
#include "fileact/unique_fd.h"

namespace fileact {

struct act_outcome_t {
    // The file the action left; none when it was refused.
    boost::optional<file_identity_t> done;
    act_step_t step = act_step_t::usage;
    int error = 0;
};

std::string report_line(const file_identity_t& done);
std::string report_line(const act_failure_t& refused);
// Throws std::invalid_argument on anything that is not one such line.
act_outcome_t parse_report(const std::string& text);

// The report file as root's program finds it: made by the program that
// asks, exclusively in its person's temporary folder, and held open there
// to be read through that descriptor. Root's program writes only into a
// regular file of one name, owned by the owner of its folder (the person
// who asked) and empty, opened without following a link; anything else at
// the name and it writes nothing, and does nothing.
class report_file_t {
public:
    // Throws act_failure_t: walk, open (no file at the name), interfered
    // (a link, a file of another kind, of another user, with another name
    // or not empty).
    explicit report_file_t(const std::string& path);
    // Writes the line and syncs it; throws act_failure_t.
    void write(const std::string& line);
    const asker_t& asker() const { return asker_; }

private:
    unique_fd_t fd_;
    asker_t asker_;
};

// The report read through the descriptor the asking program holds, from
// its start and at most a few kilobytes of it; none when it is empty (the
// command did not run, or ended before it could say). Throws
// std::invalid_argument on a report that says nothing we know.
boost::optional<act_outcome_t> read_report(int fd);

} // namespace fileact
