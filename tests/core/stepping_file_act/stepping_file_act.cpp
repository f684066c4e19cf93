// kavex-file-act for the tests that end root's program in the middle of an
// action, or watch it: the same program, with switches from its
// environment. Built for the tests only, never staged: the program itself
// takes no hook from outside.
//
// - KAVEX_TEST_KILL_AT=STEP: ended by SIGKILL when it reaches that step.
// - KAVEX_TEST_NO_UNNAMED=1: every folder refuses unnamed files (O_TMPFILE
//   fails with EOPNOTSUPP), as NFS, CIFS and FUSE homes do.
// - KAVEX_TEST_NO_LINKS=1: no file gets a second name (linkat fails with
//   EPERM), as on file systems without hard links.
// - KAVEX_TEST_NO_HANDLES=1: no file has a file handle (name_to_handle_at
//   fails with EOPNOTSUPP), as on ramfs, CIFS or overlayfs without nfs_export.
// - KAVEX_TEST_NO_BIRTH=1: no file has a birth time (statx leaves
//   STATX_BTIME out of what it says), as on file systems that keep none.
// - KAVEX_TEST_CHANGES=W,R: after each file it creates and each change of
//   a file's owner, mode or extended attributes, it writes a byte to the
//   inherited descriptor W and waits for one from R, so that a process of
//   the test's looks at the file in each state it passes through.
// - KAVEX_TEST_PAUSE_AT=STEP,W,R: when it reaches that step, it writes a
//   byte to W and waits for one from R, so that a process of the test's
//   acts right then.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <string>

#include "fileact/file_act_main.h"
#include "fileact/step_hook.h"

namespace {

bool switched_on(const char* name) {
    const char* v = std::getenv(name);
    return v && std::string(v) == "1";
}

// Tells the watcher of a change and waits until it has looked.
void changed() {
    static int told = -2;
    static int looked = -2;
    if (told == -2) {
        told = looked = -1;
        const char* v = std::getenv("KAVEX_TEST_CHANGES");
        const std::string fds = v ? v : "";
        const std::string::size_type comma = fds.find(',');
        if (comma != std::string::npos) {
            told = std::atoi(fds.substr(0, comma).c_str());
            looked = std::atoi(fds.substr(comma + 1).c_str());
        }
    }
    if (told < 0)
        return;
    const int saved = errno;
    char byte = 'c';
    if (::write(told, &byte, 1) == 1)
        while (::read(looked, &byte, 1) < 0 && errno == EINTR) {
        }
    errno = saved;
}

long done(long result) {
    if (result >= 0)
        changed();
    return result;
}

} // namespace

// The system calls themselves, so that nothing else answers for them.
extern "C" int openat(int folder, const char* path, int flags, ...) {
    mode_t mode = 0;
    if ((flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE) {
        va_list args;
        va_start(args, flags);
        mode = static_cast<mode_t>(va_arg(args, int));
        va_end(args);
    }
    if ((flags & O_TMPFILE) == O_TMPFILE && switched_on("KAVEX_TEST_NO_UNNAMED")) {
        errno = EOPNOTSUPP;
        return -1;
    }
    const long fd = ::syscall(SYS_openat, folder, path, flags, mode);
    if (fd >= 0 && ((flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE))
        changed();
    return static_cast<int>(fd);
}

extern "C" int linkat(int from_folder, const char* from, int to_folder, const char* to, int flags) noexcept {
    if (switched_on("KAVEX_TEST_NO_LINKS")) {
        errno = EPERM;
        return -1;
    }
    return static_cast<int>(::syscall(SYS_linkat, from_folder, from, to_folder, to, flags));
}

extern "C" int name_to_handle_at(int folder, const char* path, struct file_handle* handle, int* mount_id,
                                 int flags) noexcept {
    if (switched_on("KAVEX_TEST_NO_HANDLES")) {
        errno = EOPNOTSUPP;
        return -1;
    }
    return static_cast<int>(::syscall(SYS_name_to_handle_at, folder, path, handle, mount_id, flags));
}

extern "C" int statx(int folder, const char* path, int flags, unsigned int mask, struct statx* status) noexcept {
    const long result = ::syscall(SYS_statx, folder, path, flags, mask, status);
    if (result == 0 && switched_on("KAVEX_TEST_NO_BIRTH")) {
        status->stx_mask &= ~static_cast<unsigned int>(STATX_BTIME);
        status->stx_btime = {};
    }
    return static_cast<int>(result);
}

extern "C" int fchown(int fd, uid_t uid, gid_t gid) noexcept {
    return static_cast<int>(done(::syscall(SYS_fchown, fd, uid, gid)));
}

extern "C" int fchmod(int fd, mode_t mode) noexcept { return static_cast<int>(done(::syscall(SYS_fchmod, fd, mode))); }

extern "C" int fsetxattr(int fd, const char* name, const void* value, size_t size, int flags) noexcept {
    return static_cast<int>(done(::syscall(SYS_fsetxattr, fd, name, value, size, flags)));
}

extern "C" int fremovexattr(int fd, const char* name) noexcept {
    return static_cast<int>(done(::syscall(SYS_fremovexattr, fd, name)));
}

// Tells the test's process of the step and waits until it has acted.
void pause_at(int told, int acted) {
    char byte = 's';
    if (::write(told, &byte, 1) == 1)
        while (::read(acted, &byte, 1) < 0 && errno == EINTR) {
        }
}

int main(int argc, char** argv) {
    const char* at = std::getenv("KAVEX_TEST_KILL_AT");
    const char* pause = std::getenv("KAVEX_TEST_PAUSE_AT");
    if (at && *at) {
        const std::string step = at;
        fileact::set_step_hook([step](const char* reached) {
            if (step == reached)
                ::raise(SIGKILL);
        });
    } else if (pause && *pause) {
        // STEP,W,R
        const std::string setting = pause;
        const std::string::size_type first = setting.find(',');
        const std::string::size_type second = setting.find(',', first == std::string::npos ? first : first + 1);
        if (first != std::string::npos && second != std::string::npos) {
            const std::string step = setting.substr(0, first);
            const int told = std::atoi(setting.substr(first + 1, second - first - 1).c_str());
            const int acted = std::atoi(setting.substr(second + 1).c_str());
            fileact::set_step_hook([step, told, acted](const char* reached) {
                if (step == reached)
                    pause_at(told, acted);
            });
        }
    }
    return fileact::file_act_main(argc, argv);
}
