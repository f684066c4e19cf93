#pragma once
// A file system of its own for a test, mounted at a folder of the test's and
// gone with it: the person's folders on ramfs, which takes no user
// attributes and gives no file handles, as NFS and CIFS homes.
#include <sys/mount.h>

#include <cerrno>
#include <string>

namespace fileact_test {

class mounted_t {
public:
    mounted_t(const std::string& at, const char* type) : at_(at) {
        mounted_ = ::mount("none", at.c_str(), type, 0, "mode=0755") == 0;
        error_ = errno;
    }
    ~mounted_t() {
        if (mounted_)
            ::umount2(at_.c_str(), MNT_DETACH);
    }
    mounted_t(const mounted_t&) = delete;
    mounted_t& operator=(const mounted_t&) = delete;
    bool mounted() const { return mounted_; }
    int error() const { return error_; }

private:
    std::string at_;
    bool mounted_ = false;
    int error_ = 0;
};

} // namespace fileact_test
