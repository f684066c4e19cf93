#include "fileact/xattr_copy.h"

#include <sys/xattr.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include "fileact/act_failure.h"

namespace fileact {

const char* const capability_attribute = "security.capability";

namespace {

[[noreturn]] void refuse(int error) { throw act_failure_t(act_step_t::xattr, error); }

// Reads through `get` (a size query first) until the value fits; the list
// or a value may grow between the two calls.
template <typename Get>
std::vector<char> read_sized(const Get& get) {
    for (int tries = 0; tries < 8; ++tries) {
        const ssize_t size = get(nullptr, 0);
        if (size < 0)
            return {};
        std::vector<char> buf(static_cast<std::size_t>(size));
        const ssize_t got = get(buf.data(), buf.size());
        if (got >= 0) {
            buf.resize(static_cast<std::size_t>(got));
            return buf;
        }
        if (errno != ERANGE)
            return {};
    }
    errno = ERANGE;
    return {};
}

// The names of the file's extended attributes, each ended by a NUL byte;
// empty on a file system without them.
std::vector<char> names_of(int fd) {
    errno = 0;
    const std::vector<char> names =
        read_sized([fd](char* buf, std::size_t size) { return ::flistxattr(fd, buf, size); });
    if (names.empty() && errno != 0 && errno != ENOTSUP)
        refuse(errno);
    return names;
}

std::vector<std::string> split(const std::vector<char>& names) {
    std::vector<std::string> out;
    for (std::size_t at = 0; at < names.size();) {
        const std::string name(&names[at]);
        at += name.size() + 1;
        if (!name.empty())
            out.push_back(name);
    }
    return out;
}

} // namespace

void copy_xattrs(int from, int to, bool capabilities) {
    std::vector<std::string> names = split(names_of(from));
    if (!capabilities)
        names.erase(std::remove(names.begin(), names.end(), capability_attribute), names.end());
    for (const std::string& name : names) {
        errno = 0;
        const std::vector<char> value = read_sized(
            [from, &name](char* buf, std::size_t size) { return ::fgetxattr(from, name.c_str(), buf, size); });
        if (value.empty() && errno != 0) {
            // Gone since the list was read.
            if (errno == ENODATA)
                continue;
            refuse(errno);
        }
        if (::fsetxattr(to, name.c_str(), value.data(), value.size(), 0) != 0)
            refuse(errno);
    }
    // What the new file got elsewhere (an access control list from its
    // folder's default list) goes again.
    for (const std::string& name : split(names_of(to))) {
        if (std::find(names.begin(), names.end(), name) != names.end())
            continue;
        if (::fremovexattr(to, name.c_str()) != 0 && errno != ENODATA)
            refuse(errno);
    }
}

} // namespace fileact
