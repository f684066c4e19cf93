#include "fileact/xattr_copy.h"

#include <sys/xattr.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include <boost/optional.hpp>

#include "fileact/act_failure.h"

namespace fileact {

const char* const capability_attribute = "security.capability";
const char* const acl_attribute = "system.posix_acl_access";
const char* const default_acl_attribute = "system.posix_acl_default";

bool is_acl(const std::string& name) { return name == acl_attribute || name == default_acl_attribute; }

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

// The value of one attribute; none when it went since the list was read.
boost::optional<std::vector<char>> value_of(int fd, const std::string& name) {
    errno = 0;
    const std::vector<char> value =
        read_sized([fd, &name](char* buf, std::size_t size) { return ::fgetxattr(fd, name.c_str(), buf, size); });
    if (value.empty() && errno != 0) {
        if (errno == ENODATA)
            return boost::none;
        refuse(errno);
    }
    return value;
}

} // namespace

void copy_xattrs(int from, int to, bool capabilities, bool acl) {
    std::vector<std::string> names = split(names_of(from));
    names.erase(std::remove_if(names.begin(), names.end(),
                               [capabilities, acl](const std::string& name) {
                                   return (!capabilities && name == capability_attribute) || (!acl && is_acl(name));
                               }),
                names.end());
    for (const std::string& name : names) {
        const boost::optional<std::vector<char>> value = value_of(from, name);
        if (!value)
            continue;
        if (::fsetxattr(to, name.c_str(), value->data(), value->size(), 0) != 0)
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

std::vector<xattr_t> xattrs_of(int fd, std::size_t most, std::size_t most_bytes) {
    std::vector<xattr_t> xattrs;
    std::size_t others = 0;
    std::size_t bytes = 0;
    for (const std::string& name : split(names_of(fd))) {
        if (name == capability_attribute)
            continue;
        const boost::optional<std::vector<char>> value = value_of(fd, name);
        if (!value)
            continue;
        // Who may do what: never left out, or a restore would give the
        // group what the list denied it.
        if (!is_acl(name)) {
            bytes += name.size() + value->size();
            if (++others > most || bytes > most_bytes)
                throw act_failure_t(act_step_t::unrecordable, E2BIG);
        }
        xattrs.emplace_back(name, std::string(value->begin(), value->end()));
    }
    return xattrs;
}

std::vector<std::string> xattr_names(int fd) { return split(names_of(fd)); }

void set_xattrs(int fd, const std::vector<xattr_t>& xattrs) {
    for (const xattr_t& x : xattrs)
        if (::fsetxattr(fd, x.first.c_str(), x.second.data(), x.second.size(), 0) != 0)
            refuse(errno);
}

void remove_xattrs(int fd) {
    for (const std::string& name : split(names_of(fd))) {
        if (::fremovexattr(fd, name.c_str()) == 0 || errno == ENODATA)
            continue;
        // A security label the system gives every new file (SELinux's) is its
        // policy's, not the folder's, and may not go; anything else must.
        if (name.compare(0, 9, "security.") != 0 || name == capability_attribute)
            refuse(errno);
    }
    for (const std::string& name : split(names_of(fd)))
        if (name.compare(0, 9, "security.") != 0 || name == capability_attribute)
            refuse(EPERM);
}

} // namespace fileact
