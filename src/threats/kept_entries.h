#pragma once
// The Quarantine's entries that stores of kept copies may have left (see
// kept_copies.h), for a start that stores any number of them one after the
// other: the folder's names are read once, at the first look-up, and of its
// entries only those named as a copy's file would be are read, each once.
// The Quarantine names a file it stores after the file's own name, followed
// by "(1)", "(2)" and so on where that is taken, and a store cut off leaves
// its entry under such a name. An entry a store of the same start puts in is
// found by the look-ups after it, as a listing made then would find it.
// GTK thread, by the one instance, while nothing else stores.
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <boost/optional.hpp>

#include "threats/kept_copy_record.h"

namespace pel_actions {

class kept_entries_t {
public:
    // The entries of the Quarantine folder `folder`.
    explicit kept_entries_t(std::string folder);

    // The stored file of the entry whose information gives the copy's
    // original name, time and state (the first of them by name): where a
    // store of the copy left it. None where there is none, also where the
    // folder cannot be read.
    boost::optional<std::string> entry_of(const kept_copy_t& copy);
    // The copy is in the Quarantine now, as the stored file `path`.
    void stored(const kept_copy_t& copy, const std::string& path);

private:
    struct entry_t {
        std::string path;
        std::string original_name;
        int64_t time;
        std::string state;
    };

    // The entries named as the file named `base` is stored, by name.
    std::vector<entry_t>& named_as(const std::string& base);
    const std::set<std::string>& names();

    std::string folder_;
    boost::optional<std::set<std::string>> names_;
    std::map<std::string, std::vector<entry_t>> by_base_;
};

} // namespace pel_actions
