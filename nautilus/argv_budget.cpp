#include "argv_budget.h"

#include <unistd.h>

#include <cstring>

extern char** environ;

namespace kavex_nautilus {

namespace {

// The kernel's limit on one argument (32 pages of 4 KiB), the smallest it
// has been; no page size makes it smaller.
const gsize max_arg_bytes = 128 * 1024;
// What POSIX and the kernel grant whatever the stack's limit.
const gsize min_limit = 128 * 1024;
// The most the kernel takes whatever the stack's limit: three quarters of
// its default stack of 8 MiB. The limit reported follows the stack's limit
// alone (a quarter of it, or none at all when it is unlimited), so a start
// planned on it alone would be refused.
const gsize max_limit = 6 * 1024 * 1024;

gsize environment_bytes() {
    gsize bytes = sizeof(char*);
    for (char** e = environ; e && *e; ++e)
        bytes += argv_budget_t::cost(std::strlen(*e));
    return bytes;
}

} // namespace

gsize argv_budget_t::cost(gsize length) { return length + 1 + sizeof(char*); }

bool argv_budget_t::fits_one(gsize length) { return length + 1 <= max_arg_bytes; }

argv_budget_t argv_budget_t::measure(const gchar* const* fixed) {
    const long reported = sysconf(_SC_ARG_MAX);
    gsize limit = reported > 0 && static_cast<gsize>(reported) > min_limit ? static_cast<gsize>(reported) : min_limit;
    if (limit > max_limit)
        limit = max_limit;
    gsize taken = limit / 8 + environment_bytes() + sizeof(char*);
    for (const gchar* const* a = fixed; *a; ++a)
        taken += cost(std::strlen(*a));
    return argv_budget_t(taken < limit ? limit - taken : 0);
}

} // namespace kavex_nautilus
