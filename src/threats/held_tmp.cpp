#include "threats/held_tmp.h"

#include <fcntl.h>
#include <libintl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "base/errno_text.h"
#include "base/pel_error.h"
#include "fileact/private_name.h"
#include "threats/file_act_paths.h"

namespace pel_actions {

namespace {

// Said as the other writes of the actions say it (the folder that could
// not take the file, and why); the action names itself and its file.
[[noreturn]] void cannot_make(const std::string& folder, int error) {
    throw pel::pel_error_t("",
                           std::string(gettext("cannot write")) + " " + folder + ": " + pel_utils::errno_text(error));
}

// The prefix and six letters or digits, as mkstemp would name it.
const std::size_t random_letters = 6;

std::string new_name(const char* prefix) { return fileact::random_name(prefix, random_letters); }

} // namespace

held_tmp_t::held_tmp_t(own_folder_t tmp, const std::string& name, fileact::unique_fd_t fd, bool folder)
    : tmp_(std::move(tmp)), name_(name), path_(tmp_.path_of(name)), fd_(std::move(fd)), folder_(folder) {}

held_tmp_t held_tmp_t::made(const char* prefix, bool folder, const std::function<int(int, const std::string&)>& make) {
    const std::string folder_path = reachable_tmp_dir();
    // The folder itself, never one a link at ~/.kavex or its "tmp" leads to.
    own_folder_t tmp = own_folder_t::tmp();
    if (!tmp.valid())
        cannot_make(folder_path, errno);
    for (int tries = 0;; ++tries) {
        const std::string name = new_name(prefix);
        fileact::unique_fd_t fd(make(tmp.fd(), name));
        if (fd.valid())
            return held_tmp_t(std::move(tmp), name, std::move(fd), folder);
        if (errno != EEXIST || tries == 100)
            cannot_make(folder_path, errno);
    }
}

held_tmp_t held_tmp_t::file(const char* prefix) {
    return made(prefix, false, [](int tmp, const std::string& name) {
        return ::openat(tmp, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    });
}

held_tmp_t held_tmp_t::folder(const char* prefix) {
    return made(prefix, true, [](int tmp, const std::string& name) {
        if (::mkdirat(tmp, name.c_str(), 0700) != 0)
            return -1;
        const int fd = ::openat(tmp, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) {
            const int error = errno;
            ::unlinkat(tmp, name.c_str(), AT_REMOVEDIR);
            // Made, and gone or replaced at once: no other name is tried.
            errno = error == EEXIST ? EIO : error;
        }
        return fd;
    });
}

bool held_tmp_t::is_name(const std::string& name, const char* prefix) {
    return fileact::is_random_name(name, prefix, random_letters);
}

void held_tmp_t::remove() const { ::unlinkat(tmp_.fd(), name_.c_str(), folder_ ? AT_REMOVEDIR : 0); }

} // namespace pel_actions
