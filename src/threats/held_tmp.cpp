#include "threats/held_tmp.h"

#include <fcntl.h>
#include <libintl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <utility>
#include <vector>

#include "base/errno_text.h"
#include "base/pel_error.h"
#include "threats/file_act_paths.h"

namespace pel_actions {

namespace {

std::vector<char> pattern_of(const char* prefix) {
    const std::string pattern = reachable_tmp_dir() + "/" + prefix + "XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    return name;
}

[[noreturn]] void cannot_make(const std::vector<char>& name, int error) {
    throw pel::pel_error_t("", std::string(gettext("cannot create temporary file")) + ": " + name.data() + " - " +
                                   pel_utils::errno_text(error));
}

} // namespace

held_tmp_t::held_tmp_t(const std::string& path, fileact::unique_fd_t fd, bool folder)
    : path_(path), fd_(std::move(fd)), folder_(folder) {}

held_tmp_t held_tmp_t::file(const char* prefix) {
    std::vector<char> name = pattern_of(prefix);
    fileact::unique_fd_t fd(::mkostemp(name.data(), O_CLOEXEC));
    if (!fd.valid())
        cannot_make(name, errno);
    return held_tmp_t(name.data(), std::move(fd), false);
}

held_tmp_t held_tmp_t::folder(const char* prefix) {
    std::vector<char> name = pattern_of(prefix);
    if (!::mkdtemp(name.data()))
        cannot_make(name, errno);
    fileact::unique_fd_t fd(::open(name.data(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd.valid()) {
        const int error = errno;
        ::rmdir(name.data());
        cannot_make(name, error);
    }
    return held_tmp_t(name.data(), std::move(fd), true);
}

void held_tmp_t::remove() const {
    if (folder_)
        ::rmdir(path_.c_str());
    else
        ::unlink(path_.c_str());
}

} // namespace pel_actions
