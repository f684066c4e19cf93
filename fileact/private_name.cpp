/*
 * Draws names of a fixed prefix plus random letters and digits from getrandom, tests names for
 * that shape, and creates files exclusively at them; create_private_file retries fresh names until
 * one is free.
 */
#include "fileact/private_name.h"

#include <fcntl.h>
#include <sys/random.h>

#include <cctype>
#include <cerrno>

#include "fileact/act_failure.h"

namespace fileact {

namespace {

const char* const private_prefix = ".kavex-pel.";
const std::size_t private_letters = 12;

} // namespace

std::string random_name(const std::string& prefix, std::size_t letters) {
    static const char alphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::string random(letters, '\0');
    std::size_t got = 0;
    while (got < letters) {
        // getrandom may return fewer bytes than asked, so the loop fills from `got` onward until
        // every letter is drawn.
        const ssize_t n = ::getrandom(&random[got], letters - got, 0);
        if (n < 0 && errno == EINTR)
            continue;
        // A call that yields zero bytes counts as a failure with EIO, so the loop cannot spin
        // forever.
        if (n <= 0)
            throw act_failure_t(act_step_t::create, n < 0 ? errno : EIO);
        got += static_cast<std::size_t>(n);
    }
    std::string name = prefix;
    for (const char r : random)
        name += alphabet[static_cast<unsigned char>(r) % (sizeof alphabet - 1)];
    return name;
}

bool is_random_name(const std::string& name, const std::string& prefix, std::size_t letters) {
    if (name.size() != prefix.size() + letters || name.compare(0, prefix.size(), prefix) != 0)
        return false;
    for (std::size_t i = prefix.size(); i < name.size(); ++i)
        if (!std::isalnum(static_cast<unsigned char>(name[i])))
            return false;
    return true;
}

std::string private_name() { return random_name(private_prefix, private_letters); }

bool is_private_name(const std::string& name) { return is_random_name(name, private_prefix, private_letters); }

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
        // A taken name draws a new one, up to 101 tries; other errors, or the last EEXIST, throw
        // and leave `name` unchanged.
        if (errno != EEXIST || tries == 100)
            throw act_failure_t(act_step_t::create, errno);
    }
}

} // namespace fileact
