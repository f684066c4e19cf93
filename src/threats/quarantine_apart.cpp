#include "threats/quarantine_apart.h"

#include <libintl.h>
#include <sys/stat.h>

#include <cerrno>

#include <boost/optional.hpp>

#include "base/display_name.h"
#include "base/path_utils.h"
#include "base/values.h"

namespace pel_actions {

namespace {

// The file system of the folder at `path`, links followed, or of the
// nearest folder above it that is there: where a folder made at the path
// would lie.
boost::optional<dev_t> file_system_of(std::string path) {
    for (;;) {
        struct stat st;
        if (::stat(path.c_str(), &st) == 0)
            return st.st_dev;
        const std::string above = pel_utils::dir_name(path);
        if (errno != ENOENT || above == path)
            return boost::none;
        path = above;
    }
}

} // namespace

bool quarantine_apart_from_tmp() {
    const boost::optional<dev_t> store = file_system_of(pel::values::quarantine());
    const boost::optional<dev_t> tmp = file_system_of(pel::values::tmp_dir());
    return store && tmp && *store != *tmp;
}

std::string others_file_apart(bool backup) {
    const std::string tmp = pel_utils::display_path(pel::values::tmp_dir());
    if (backup)
        return std::string(gettext("it is another user's file, and the Quarantine is on another file system than the "
                                   "folder root would put its backup in,")) +
               " " + tmp + ", " + gettext("so the backup could not be kept: the file stays where it is");
    return std::string(gettext("it is another user's file, and the Quarantine is on another file system than the "
                               "folder root would put it in,")) +
           " " + tmp + ", " + gettext("so it could not be stored: the file stays where it is");
}

} // namespace pel_actions
