/*
 * Gives a new file an owner, group, mode and extended attributes through its descriptor, then
 * reads them back and throws act_failure_t when the system kept or set anything else.
 * give_attributes copies an original's attributes, make_private prepares a file before its first
 * byte, and check_given, has_capabilities and drop_privileges are the shared checks.
 */
#include "fileact/file_attributes.h"

#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "fileact/act_failure.h"
#include "fileact/xattr_copy.h"

namespace fileact {

namespace {

bool in_group(gid_t group) {
    if (group == ::getegid())
        return true;
    const int count = ::getgroups(0, nullptr);
    if (count <= 0)
        return false;
    std::vector<gid_t> groups(static_cast<std::size_t>(count));
    // The loop runs to `got`, which the second call returned, rather than the first count; a
    // failed call returns -1 and so finds no match.
    const int got = ::getgroups(count, groups.data());
    for (int i = 0; i < got; ++i)
        if (groups[static_cast<std::size_t>(i)] == group)
            return true;
    return false;
}

} // namespace

bool may_give_owner(const struct stat& original) {
    return ::geteuid() == 0 || (original.st_uid == ::geteuid() && in_group(original.st_gid));
}

void give_attributes(int from, const struct stat& original, int to, bool privileges) {
    if (::fchown(to, original.st_uid, original.st_gid) != 0)
        throw act_failure_t(act_step_t::owner, errno);
    // After the owner, which takes file capabilities away.
    copy_xattrs(from, to, privileges);
    // Without privileges, the mask 01777 keeps the sticky and permission bits but drops both
    // set-ID bits: 04755 becomes 0755.
    const mode_t mode = original.st_mode & (privileges ? 07777 : 01777);
    // After the list, which sets the group bits, and the owner, which takes
    // the set-user-ID bits away.
    if (::fchmod(to, mode) != 0)
        throw act_failure_t(act_step_t::mode, errno);
    struct stat made;
    if (::fstat(to, &made) != 0)
        throw act_failure_t(act_step_t::mode, errno);
    // The values are read back because fchown and fchmod can succeed yet leave other values, such
    // as a set-group-ID bit the kernel clears.
    if (made.st_uid != original.st_uid || made.st_gid != original.st_gid)
        throw act_failure_t(act_step_t::owner, EPERM);
    if ((made.st_mode & 07777) != mode)
        throw act_failure_t(act_step_t::mode, EPERM);
    if (!privileges && has_capabilities(to))
        throw act_failure_t(act_step_t::xattr, EPERM);
}

void make_private(int fd, uid_t uid, gid_t gid) {
    // Attributes are removed before the owner and mode change, so nothing inherited from the
    // folder, such as a default ACL, is left when content arrives.
    remove_xattrs(fd);
    if (::fchown(fd, uid, gid) != 0)
        throw act_failure_t(act_step_t::owner, errno);
    if (::fchmod(fd, 0600) != 0)
        throw act_failure_t(act_step_t::mode, errno);
    check_given(fd, uid, gid, 0600, false);
}

void check_given(int fd, uid_t uid, gid_t gid, mode_t mode, bool acl) {
    struct stat st;
    if (::fstat(fd, &st) != 0)
        throw act_failure_t(act_step_t::mode, errno);
    if (st.st_uid != uid || st.st_gid != gid)
        throw act_failure_t(act_step_t::owner, EPERM);
    if ((st.st_mode & 07777) != mode)
        throw act_failure_t(act_step_t::mode, EPERM);
    // fgetxattr with a null buffer asks only for the size, so success means an access ACL is
    // present.
    if (has_capabilities(fd) || (!acl && ::fgetxattr(fd, "system.posix_acl_access", nullptr, 0) >= 0))
        throw act_failure_t(act_step_t::xattr, EPERM);
}

bool has_capabilities(int fd) { return ::fgetxattr(fd, capability_attribute, nullptr, 0) >= 0; }

void drop_privileges(int fd) {
    // A missing attribute (ENODATA) or a file system without extended attributes (ENOTSUP) is no
    // failure; the checks below look again anyway.
    if (::fremovexattr(fd, capability_attribute) != 0 && errno != ENODATA && errno != ENOTSUP)
        throw act_failure_t(act_step_t::xattr, errno);
    struct stat st;
    if (::fstat(fd, &st) != 0)
        throw act_failure_t(act_step_t::mode, errno);
    // fchmod is called only when a set-ID bit is present; the second fstat confirms that the bit
    // really went.
    if ((st.st_mode & (S_ISUID | S_ISGID)) != 0 && ::fchmod(fd, st.st_mode & 01777) != 0)
        throw act_failure_t(act_step_t::mode, errno);
    if (::fstat(fd, &st) != 0)
        throw act_failure_t(act_step_t::mode, errno);
    if ((st.st_mode & (S_ISUID | S_ISGID)) != 0)
        throw act_failure_t(act_step_t::mode, EPERM);
    if (has_capabilities(fd))
        throw act_failure_t(act_step_t::xattr, EPERM);
}

} // namespace fileact
