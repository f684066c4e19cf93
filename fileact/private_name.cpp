#include "fileact/private_name.h"

#include <fcntl.h>
#include <sys/random.h>

#include <cctype>
#include <cerrno>

#include "fileact/act_failure.h"

namespace fileact {

std::string private_name() {
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    unsigned char random[12];
    std::size_t got = 0;
    while (got < sizeof random) {
        const ssize_t n = ::getrandom(random + got, sizeof random - got, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            throw act_failure_t(act_step_t::create, n < 0 ? errno : EIO);
        got += static_cast<std::size_t>(n);
    }
    std::string name = ".kavex-pel.";
    for (const unsigned char r : random)
        name += letters[r % (sizeof letters - 1)];
    return name;
}

bool is_private_name(const std::string& name) {
    static const std::string prefix = ".kavex-pel.";
    if (name.size() != prefix.size() + 12 || name.compare(0, prefix.size(), prefix) != 0)
        return false;
    for (std::size_t i = prefix.size(); i < name.size(); ++i)
        if (!std::isalnum(static_cast<unsigned char>(name[i])))
            return false;
    return true;
}

unique_fd_t create_exclusive(int folder, const std::string& name) {
    unique_fd_t fd(::openat(folder, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!fd.valid())
        throw act_failure_t(act_step_t::create, errno);
    return fd;
}

unique_fd_t create_private_file(int folder, std::string& name) {
    for (int tries = 0;; ++tries) {
        const std::string candidate = private_name();
        unique_fd_t fd(::openat(folder, candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (fd.valid()) {
            name = candidate;
            return fd;
        }
        if (errno != EEXIST || tries == 100)
            throw act_failure_t(act_step_t::create, errno);
    }
}

} // namespace fileact
