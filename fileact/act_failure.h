#pragma once
// Why an action on a file did not happen: a step as a keyword, and the
// system's error number where there is one (0 otherwise). The keyword is
// what the program run as root writes in its report; the program that asked
// says it in the person's words.
#include <stdexcept>
#include <string>

#include <boost/optional.hpp>

namespace fileact {

enum class act_step_t {
    // The entry is not the file that was judged (another file, or the same
    // file with another content).
    changed,
    // Something else was put at one of the action's own names while it
    // worked: nothing was done, whatever was put there stays.
    interfered,
    not_regular,
    // A folder on the path is missing, is a link, or cannot be searched.
    walk,
    open,
    // The new file, the report or the copy aside could not be made.
    create,
    owner,
    mode,
    xattr,
    write,
    read,
    sync,
    rename,
    remove,
    // A bad command line.
    usage,
    // Root's program has no record of its own that allows what it was asked
    // (a give or a restore of a file it never took, leftovers of an action it
    // never began).
    unrecorded,
    // The file carries more extended attributes than root's program keeps a
    // record of, and a restore would need them all: nothing was done.
    unrecordable,
    // The person's records are at their bound with records a restore may
    // still need: no new action is recorded, so none is done.
    full,
};

class act_failure_t : public std::runtime_error {
public:
    act_failure_t(act_step_t step, int error);

    act_step_t step() const { return step_; }
    int error() const { return error_; }

private:
    act_step_t step_;
    int error_;
};

// The keyword of a step, one word of lower-case letters.
std::string step_keyword(act_step_t step);
// The step of a keyword; none for a word that names none.
boost::optional<act_step_t> step_of_keyword(const std::string& word);

} // namespace fileact
