#pragma once
// The report of the program that acts on a file as root: one line, in a
// file of the asking person's that did not exist before, so that what the
// action did is read from it and never from an exit status, which a root
// front end may give as 0 whatever happened.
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

// The report file, made at once and exclusively at its path (never through
// a link), owned by the owner of its folder: the person who asked.
class report_file_t {
public:
    // Throws act_failure_t.
    explicit report_file_t(const std::string& path);
    // Writes the line and syncs it; throws act_failure_t.
    void write(const std::string& line);

private:
    unique_fd_t fd_;
};

// The report at the path, read without following a link and at most a few
// kilobytes of it; none when there is none or it is empty (the command did
// not run, or ended before it could say). Throws std::invalid_argument on
// a report that says nothing we know.
boost::optional<act_outcome_t> read_report(const std::string& path);

} // namespace fileact
