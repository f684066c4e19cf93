/*
 * Reports the capacity of a path's file system in bytes from statfs; on failure it logs a warning
 * and returns all zeros.
 */
#include "base/fs_info.h"

#include <libintl.h>
#include <sys/vfs.h>

#include <cerrno>
#include <cstring>

#include "base/check_ptr.h"
#include "base/errno_text.h"
#include "base/text_utils.h"
#include "log/pel_log.h"

namespace pel_utils {

fs_info_t fs_info(const char* path) {
    check_ptr(path, __LINE__, __FILE__, "path");
    fs_info_t info;
    struct statfs st;
    if (::statfs(path, &st) != 0) {
        const std::string reason = errno_text(errno);
        PEL_LOG(LOG_WARNING, format(gettext("cannot perform 'statfs' for %s - %s"), path, reason.c_str()));
        return info;
    }
    // Block counts are multiplied by f_bsize: 1000 blocks of 4096 bytes give 4096000. Used counts
    // every block that is not free, so available plus used is at most total.
    const uint64_t block = static_cast<uint64_t>(st.f_bsize);
    info.total = block * st.f_blocks;
    info.available = block * st.f_bavail;
    info.used = block * (st.f_blocks - st.f_bfree);
    return info;
}

} // namespace pel_utils
