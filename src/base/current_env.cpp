#include "base/current_env.h"

#include <libintl.h>
#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <vector>

#include <boost/algorithm/string/replace.hpp>
#include <boost/algorithm/string/trim.hpp>

#include "base/errno_text.h"
#include "log/pel_log.h"

#ifndef KAVEX_STAGING_ROOT
#define KAVEX_STAGING_ROOT ""
#endif

namespace pel_utils {

namespace {

// Looks up one password entry with the reentrant calls, growing the buffer
// as long as the system asks for more room. Fills `entry` and returns 0 when
// found; otherwise returns the errno to report (ENOENT for "no such entry").
template <typename Lookup>
int lookup_entry(Lookup lookup, passwd& entry, std::vector<char>& buf) {
    long hint = sysconf(_SC_GETPW_R_SIZE_MAX);
    buf.resize(hint > 0 ? static_cast<size_t>(hint) : 1024);
    for (;;) {
        passwd* found = nullptr;
        const int rc = lookup(&entry, buf.data(), buf.size(), &found);
        if (rc == ERANGE && buf.size() < (1u << 20)) {
            buf.resize(buf.size() * 2);
            continue;
        }
        if (rc != 0)
            return rc;
        return found ? 0 : ENOENT;
    }
}

} // namespace

current_env_t get_cur_env() {
    current_env_t env;
    try {
        passwd entry;
        std::vector<char> buf;
        bool have_entry = false;
        if (const char* user = std::getenv("USER")) {
            env.user = user;
            const int rc = lookup_entry(
                [&](passwd* p, char* b, size_t n, passwd** r) { return getpwnam_r(user, p, b, n, r); }, entry, buf);
            have_entry = rc == 0;
            if (!have_entry)
                PEL_LOG(LOG_WARNING, gettext("cannot perform 'getpwnam' for user - ")
                                         << env.user << " - " << errno_text(rc));
        } else {
            const uid_t uid = getuid();
            const int rc = lookup_entry(
                [&](passwd* p, char* b, size_t n, passwd** r) { return getpwuid_r(uid, p, b, n, r); }, entry, buf);
            have_entry = rc == 0;
            if (have_entry)
                env.user = entry.pw_name ? entry.pw_name : "";
            else
                PEL_LOG(LOG_WARNING, gettext("cannot perform 'getpwuid' for user - ") << errno_text(rc));
        }
        if (have_entry) {
            if (entry.pw_dir)
                env.home = entry.pw_dir;
            if (entry.pw_gecos) {
                env.real_name = entry.pw_gecos;
                boost::algorithm::trim_if(env.real_name, [](char c) { return c == ' ' || c == ','; });
            }
        }
    } catch (const std::exception&) {
        // The record is returned as far as it was filled.
    }
    // A staged build (tests, demo runs) keeps every per-user file inside the
    // home directory it was given; an installed program never does this.
    if (sizeof(KAVEX_STAGING_ROOT) > 1) {
        const char* home = std::getenv("HOME");
        if (home && *home)
            env.home = home;
    }
    return env;
}

std::string replace_patterns(const std::string& text) {
    const current_env_t env = get_cur_env();
    const std::string* const values[] = {&env.user, &env.home, &env.real_name};
    static_assert(std::size(values) == std::size(user_patterns), "a value for each pattern");
    std::string out = text;
    for (std::size_t i = 0; i < std::size(values); ++i) {
        if (!values[i]->empty())
            boost::algorithm::replace_all(out, user_patterns[i], *values[i]);
    }
    return out;
}

} // namespace pel_utils
