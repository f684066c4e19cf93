#pragma once
// The stored files of the Quarantine as they were when the person was asked
// about them: a Yes is for those files, not for one put under the name of
// one of them while the question was open (other programs store into the
// same folder, and a new quarantine of a path may take the name of the
// path's older entry). Each is compared whole (see threats/file_identity.h).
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
    // Whether the entry's stored file is the one looked at.
    bool unchanged(const qu_file_t& file) const;
    // Throws pel_error_t "<name> - another file was put in its place
    // meanwhile" when it is not.
    void check(const qu_file_t& file, const std::string& name) const;
    static std::string changed_text(const std::string& name);

private:
    std::map<std::string, boost::optional<file_identity_t>> seen_;
};

} // namespace pel
