/*
 * Looks at one folder entry through statx without following a link, and keeps what a later look is
 * compared against. `at` fills the state, taking the birth time where the file system returns one
 * and the status-change time otherwise. `renamed_from` compares only what a rename leaves, and
 * `==` compares every field.
 */
#include "quarantine/qu_entry_state.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace pel {

boost::optional<qu_entry_state_t> qu_entry_state_t::at(const std::string& path) { return at(AT_FDCWD, path); }

boost::optional<qu_entry_state_t> qu_entry_state_t::at(int folder, const std::string& name) {
    struct statx st;
    // STATX_BTIME is only asked for: a file system that keeps no birth time leaves its bit out of
    // `stx_mask`, and the call still succeeds.
    if (::statx(folder, name.c_str(), AT_SYMLINK_NOFOLLOW | AT_STATX_SYNC_AS_STAT, STATX_BASIC_STATS | STATX_BTIME,
                &st) != 0)
        return boost::none;
    qu_entry_state_t state;
    state.id.device = makedev(st.stx_dev_major, st.stx_dev_minor);
    state.id.inode = st.stx_ino;
    state.size = st.stx_size;
    state.mtime_seconds = st.stx_mtime.tv_sec;
    state.mtime_nanoseconds = static_cast<long>(st.stx_mtime.tv_nsec);
    // The mask, not the request, tells whether the birth came back. Without it, the status-change
    // time stands in, and `birth_kept` marks the difference for the comparisons below.
    state.birth_kept = (st.stx_mask & STATX_BTIME) != 0;
    const struct statx_timestamp& born = state.birth_kept ? st.stx_btime : st.stx_ctime;
    state.born_seconds = born.tv_sec;
    state.born_nanoseconds = static_cast<long>(born.tv_nsec);
    return state;
}

bool qu_entry_state_t::renamed_from(const qu_entry_state_t& before) const {
    if (id != before.id || size != before.size || mtime_seconds != before.mtime_seconds ||
        mtime_nanoseconds != before.mtime_nanoseconds)
        return false;
    // A `before` with no birth time of its own is judged on the other fields alone. One that had a
    // birth time needs the same birth now: `before` born at 100.5 matches a `now` born at 100.5,
    // but not one that has lost its birth time.
    return !before.birth_kept ||
           (birth_kept && born_seconds == before.born_seconds && born_nanoseconds == before.born_nanoseconds);
}

// `birth_kept` is compared too: a birth time and a status-change time of equal value are not the
// same state.
bool qu_entry_state_t::operator==(const qu_entry_state_t& other) const {
    return id == other.id && size == other.size && mtime_seconds == other.mtime_seconds &&
           mtime_nanoseconds == other.mtime_nanoseconds && born_seconds == other.born_seconds &&
           born_nanoseconds == other.born_nanoseconds && birth_kept == other.birth_kept;
}

} // namespace pel
