#pragma once
// The stored files of the Quarantine as the person saw them: as they were
// when the person was asked about them, or as the rows the person chose
// showed them. A Yes, or an act on a chosen row, is for those files, not
// for one put under the name of one of them meanwhile (other programs store
// into the same folder, and a new quarantine of a path may take the name of
// the path's older entry). Each is compared whole (see
// threats/file_identity.h).
#include <map>
#include <string>

#include <boost/optional.hpp>

#include "quarantine/qu_file.h"
#include "quarantine/quarantine.h"
#include "threats/file_identity.h"

namespace pel {

class qu_seen_entries_t {
public:
    qu_seen_entries_t() = default;
    // Looks at each entry of the list now.
    explicit qu_seen_entries_t(const quarantine_t::file_list_t& list);

    // Looks at the entry now.
    void add(const qu_file_t& file);
    // The entry of that name in the store as its row showed it: its stored
    // file as listed (none: none was there) and its original path.
    void add_shown(const std::string& name, const boost::optional<file_identity_t>& stored,
                   const std::string& original);

    // Whether the entry's stored file is the one seen.
    bool unchanged(const qu_file_t& file) const;
    // Throws pel_error_t "<name> - is no longer in the Quarantine" when
    // nothing is at the entry's name any more, and "<name> - another file
    // was put in its place meanwhile" when something else is.
    void check(const qu_file_t& file, const std::string& name) const;
    // Throws pel_error_t when the entry's information (as `file` holds it)
    // names another original path than its row showed.
    void check_place(const qu_file_t& file, const std::string& name) const;
    // The entry's stored file as seen; none where it was not seen, or not
    // there.
    boost::optional<file_identity_t> stored(const qu_file_t& file) const;
    static std::string changed_text(const std::string& name);

private:
    struct seen_t {
        boost::optional<file_identity_t> stored;
        // The original path shown; none where none was.
        boost::optional<std::string> original;
    };

    const seen_t* find(const qu_file_t& file) const;

    // By the entries' names in the store.
    std::map<std::string, seen_t> seen_;
};

} // namespace pel
