#pragma once
// Mounts a test makes in a mount namespace its test program alone lives in
// (the program runs one test): no mount outlives it, whatever happens, and
// none reaches the rest of the machine.
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <fstream>

namespace app_test {

// Whether this test program may mount from now on. Root gets a mount
// namespace of its own; another user a user namespace as well, which gives
// the right to mount (`in_user_namespace` then says so: in it, this test
// program may also write any of its own folders, whatever their mode).
inline bool private_mounts(bool& in_user_namespace) {
    in_user_namespace = false;
    if (::unshare(CLONE_NEWNS) != 0) {
        const uid_t uid = ::geteuid();
        const gid_t gid = ::getegid();
        if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
            return false;
        in_user_namespace = true;
        std::ofstream("/proc/self/setgroups") << "deny";
        std::ofstream("/proc/self/uid_map") << uid << " " << uid << " 1";
        std::ofstream("/proc/self/gid_map") << gid << " " << gid << " 1";
    }
    return ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}

} // namespace app_test
