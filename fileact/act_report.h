#pragma once
// The report of the program that acts on a file as root, in a file the
// asking program made and holds, so that what the action did is read from
// it and never from an exit status, which a root front end may give as 0
// whatever happened. Before root's program gives a file a name of its own,
// it writes the name into the report and syncs it, so that the asking
// program finds every name it made, however the program ended:
//
//   aside NAME       the private name, in the file's folder, the file on its
//                    way out (or a replace's new file) is about to take
//   set NAME         the judged file was found at that name: it is unlinked
//   made DEVICE INODE SIZE MTIME-SECONDS MTIME-NANOSECONDS
//                    a replace's new file or a move's copy, written and
//                    synced, about to get its name
//   part NAME        the private name a copy is written under, where the
//                    file system cannot make a file without a name
//
// and a last line once it has ended:
//
//   done DEVICE INODE SIZE MTIME-SECONDS MTIME-NANOSECONDS
//   refused STEP ERRNO
//
// "done" names the file the action left: the new file of a replace, the
// file at its new name after a move, the removed file after a remove; it is
// only looked for as the same file (device and inode), so its birth is not
// said. A report says what root's program did as far as that file goes: a
// process of the person's can write into it too, so the asking program
// believes a "done" only where its own look at the file agrees.
#include <string>
#include <vector>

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

// The names a report told, each a private name (private_name.h).
struct told_names_t {
    // Every private name told for the file's folder, in order.
    std::vector<std::string> asides;
    // The judged file was found at the last of them and was to be unlinked.
    bool set = false;
    boost::optional<file_identity_t> made;
    std::vector<std::string> parts;
};

struct act_report_t {
    told_names_t names;
    // None while root's program has not ended, or when it ended before it
    // could say.
    boost::optional<act_outcome_t> outcome;
};

std::string report_line(const file_identity_t& done);
std::string report_line(const act_failure_t& refused);
std::string aside_line(const std::string& name);
std::string set_line(const std::string& name);
std::string made_line(const file_identity_t& made);
std::string part_line(const std::string& name);
// Throws std::invalid_argument on anything that is not such lines.
act_report_t parse_report(const std::string& text);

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
    // Appends the line and syncs it; throws act_failure_t.
    void write(const std::string& line);
    const asker_t& asker() const { return asker_; }

private:
    unique_fd_t fd_;
    asker_t asker_;
};

// The report read through the descriptor the asking program holds, from
// its start and at most a few kilobytes of it; none when it is empty (the
// command did not run, or ended before it made anything). Throws
// std::invalid_argument on a report that says nothing we know.
boost::optional<act_report_t> read_report(int fd);

} // namespace fileact
