#pragma once
// Files for the tests of the actions on files: a folder of the test's own,
// files with owners, modes, access control lists and extended attributes,
// and times before 1970.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/file_util.h"
#include "base/temp_dir.h"
#include "fileact/act_failure.h"
#include "fileact/act_request.h"
#include "fileact/file_identity.h"

namespace fileact_test {

constexpr uid_t person = 65534;
// A user the file's access control list names, who owns nothing.
constexpr uid_t acl_reader = 4242;

// "system.posix_acl_access" as the kernel keeps it: a version, then entries
// of a tag, permissions and an id, sorted by tag and id.
inline std::string acl_granting_read(uid_t user) {
    std::string bytes;
    const auto u32 = [&bytes](uint32_t v) {
        for (int i = 0; i < 4; ++i)
            bytes += static_cast<char>((v >> (8 * i)) & 0xff);
    };
    const auto u16 = [&bytes](uint16_t v) {
        bytes += static_cast<char>(v & 0xff);
        bytes += static_cast<char>(v >> 8);
    };
    const auto entry = [&](uint16_t tag, uint16_t perm, uint32_t id) {
        u16(tag);
        u16(perm);
        u32(id);
    };
    u32(2);
    entry(0x01, 6, 0xffffffff); // the owner: rw
    entry(0x02, 4, user);       // the named user: r
    entry(0x04, 0, 0xffffffff); // the group: nothing
    entry(0x10, 4, 0xffffffff); // the mask: r
    entry(0x20, 0, 0xffffffff); // others: nothing
    return bytes;
}

// "security.capability" granting CAP_SETUID, permitted and effective, as
// the kernel keeps it (revision 2: a word of revision and flags, then the
// permitted and inheritable words of two sets).
inline std::string setuid_capability() {
    std::string bytes;
    for (const uint32_t word : {0x02000001u, 1u << 7, 0u, 0u, 0u})
        for (int i = 0; i < 4; ++i)
            bytes += static_cast<char>((word >> (8 * i)) & 0xff);
    return bytes;
}

inline std::string xattr_of(const std::string& path, const std::string& name) {
    std::vector<char> buf(4096);
    const ssize_t n = ::lgetxattr(path.c_str(), name.c_str(), buf.data(), buf.size());
    return n < 0 ? "<none>" : std::string(buf.data(), static_cast<std::size_t>(n));
}

inline void set_xattr(const std::string& path, const std::string& name, const std::string& value) {
    if (::lsetxattr(path.c_str(), name.c_str(), value.data(), value.size(), 0) != 0)
        throw std::runtime_error("cannot set " + name + " on " + path);
}

inline void make_file(const std::string& path, const std::string& content, uid_t owner, mode_t mode) {
    write_text(path, content);
    if (::chown(path.c_str(), owner, owner) != 0 || ::chmod(path.c_str(), mode) != 0)
        throw std::runtime_error("cannot give " + path + " its owner and mode");
}

inline void make_dir(const std::string& path, uid_t owner, mode_t mode) {
    ::mkdir(path.c_str(), mode);
    if (::chown(path.c_str(), owner, owner) != 0 || ::chmod(path.c_str(), mode) != 0)
        throw std::runtime_error("cannot give " + path + " its owner and mode");
}

// The owner root's program is told the judged file has.
inline fileact::file_owner_t owner_of(const std::string& path) {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0)
        throw std::runtime_error("no file at " + path);
    fileact::file_owner_t owner;
    owner.uid = st.st_uid;
    owner.gid = st.st_gid;
    return owner;
}

inline fileact::file_identity_t identity(const std::string& path) {
    const auto id = fileact::file_identity_t::of(path);
    if (!id)
        throw std::runtime_error("no regular file at " + path);
    return *id;
}

inline void set_mtime(const std::string& path, int64_t seconds, long nanoseconds) {
    struct timespec times[2];
    times[0].tv_sec = 0;
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_sec = seconds;
    times[1].tv_nsec = nanoseconds;
    if (::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW) != 0)
        throw std::runtime_error("cannot set the time of " + path);
}

inline struct stat status_of(const std::string& path) {
    struct stat st {};
    ::lstat(path.c_str(), &st);
    return st;
}

// What an action threw: the step's keyword, "none" when it did not throw.
template <typename Action>
std::string refusal_of(const Action& action) {
    try {
        action();
    } catch (const fileact::act_failure_t& e) {
        return fileact::step_keyword(e.step());
    }
    return "none";
}

#ifdef KAVEX_FILE_ACT_PROGRAM
// Root's program run with these arguments, as root runs it; its exit code,
// 128 when it ended otherwise.
inline int run_program(std::vector<std::string> args) {
    args.insert(args.begin(), KAVEX_FILE_ACT_PROGRAM);
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(&a[0]);
    argv.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::execv(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
}
#endif

#ifdef KAVEX_STEPPING_FILE_ACT
// The test's stepping variant of root's program (tests/core/stepping_file_act)
// run with these arguments and these "NAME=VALUE" settings in its
// environment, keeping the descriptors `kept` open across its start; its
// exit code, 128 plus the signal when a signal ended it.
inline int run_stepping(std::vector<std::string> args, const std::vector<std::string>& env,
                        const std::vector<int>& kept = {}) {
    args.insert(args.begin(), KAVEX_STEPPING_FILE_ACT);
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(&a[0]);
    argv.push_back(nullptr);
    std::vector<std::string> settings = env;
    const pid_t pid = ::fork();
    if (pid == 0) {
        for (std::string& setting : settings)
            ::putenv(&setting[0]);
        for (const int fd : kept)
            ::fcntl(fd, F_SETFD, 0);
        ::execv(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
#endif

// The names in a folder, "." and ".." left out.
std::vector<std::string> names_in(const std::string& dir);

} // namespace fileact_test
