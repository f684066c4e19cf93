/*
 * Tells whether a file is still the one root left: its identity from one statx look, with the
 * owner checked and kept_since compared; the named form does not follow a link.
 */
#include "fileact/roots_own_file.h"

#include <fcntl.h>

#include <boost/optional.hpp>

namespace fileact {

bool is_roots_own(const struct statx& found, const file_identity_t& left, uint32_t owner) {
    const boost::optional<file_identity_t> id = file_identity_t::of(found);
    // False where the look gave no identity or no owner, so a file it cannot compare is never
    // taken for root's.
    return id && (found.stx_mask & STATX_UID) && found.stx_uid == owner && id->kept_since(left);
}

bool is_roots_own(int folder, const std::string& name, const file_identity_t& left, uint32_t owner) {
    struct statx found;
    return ::statx(folder, name.c_str(), AT_SYMLINK_NOFOLLOW | AT_STATX_SYNC_AS_STAT, file_identity_t::statx_mask,
                   &found) == 0 &&
           is_roots_own(found, left, owner);
}

} // namespace fileact
