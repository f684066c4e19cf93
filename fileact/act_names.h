#pragma once
// The names an action gives files, each told before it is made, so that
// whoever must find them after an end in the middle (a kill, a power cut)
// has them on record first: the program itself writes them into its
// action's record, the program run as root into its report. An action
// makes no name it has not told.
#include <functional>
#include <string>

#include "fileact/file_identity.h"

namespace fileact {

struct act_names_t {
    // The private name, in the file's folder, of the file on its way out (a
    // remove, the original of a move across two file systems, the judged
    // file after a replace's exchange, which the new file has before it):
    // given by a caller that recorded it, or a new one when empty.
    std::string aside;
    // Called with the private name right before anything gets it.
    std::function<void(const std::string&)> before_aside;
    // Called with the private name once the judged file is found there,
    // right before it is unlinked: from then on it is as good as gone.
    std::function<void(const std::string&)> before_unlink;
    // Called with a new file (a replace's new content, a move's copy)
    // written and synced, right before it gets a name: a file of that
    // identity found by that name later is whole.
    std::function<void(const file_identity_t&)> before_link;
    // Called with the private name a copy is written under where a file
    // system cannot make a file without a name, right before it is made.
    std::function<void(const std::string&)> before_part;

    void aside_chosen(const std::string& name) const {
        if (before_aside)
            before_aside(name);
    }
    void unlinking(const std::string& name) const {
        if (before_unlink)
            before_unlink(name);
    }
    void linking(const file_identity_t& made) const {
        if (before_link)
            before_link(made);
    }
    void part_chosen(const std::string& name) const {
        if (before_part)
            before_part(name);
    }
};

} // namespace fileact
