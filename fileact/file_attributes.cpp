#include "fileact/file_attributes.h"

#include <unistd.h>

#include <cerrno>

#include "fileact/act_failure.h"
#include "fileact/xattr_copy.h"

namespace fileact {

void give_attributes(int from, const struct stat& original, int to) {
    if (::fchown(to, original.st_uid, original.st_gid) != 0 && !(errno == EPERM && ::geteuid() != 0))
        throw act_failure_t(act_step_t::owner, errno);
    // After the owner: a change of owner takes the set-user-ID bits away.
    if (::fchmod(to, original.st_mode & 07777) != 0)
        throw act_failure_t(act_step_t::mode, errno);
    copy_xattrs(from, to);
}

} // namespace fileact
