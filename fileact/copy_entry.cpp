#include "fileact/copy_entry.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "fileact/act_failure.h"
#include "fileact/file_attributes.h"
#include "fileact/file_content.h"
#include "fileact/folder_walk.h"
#include "fileact/judged_entry.h"
#include "fileact/private_name.h"

namespace fileact {

file_identity_t copy_judged(int folder, const std::string& name, const file_identity_t& judged, int to_folder,
                            const std::string& to_name, const copy_options_t& options) {
    struct stat original;
    const unique_fd_t from = open_judged(folder, name, judged, original);
    const unique_fd_t to = create_exclusive(to_folder, to_name);
    try {
        copy_content(from.get(), to.get());
        if (options.keep_attributes) {
            give_attributes(from.get(), original, to.get());
            const struct timespec times[2] = {original.st_atim, original.st_mtim};
            if (::futimens(to.get(), times) != 0)
                throw act_failure_t(act_step_t::write, errno);
        }
        sync_file(to.get());
        const boost::optional<file_identity_t> copy = file_identity_t::of(to.get());
        if (!copy)
            throw act_failure_t(act_step_t::write, errno);
        return *copy;
    } catch (...) {
        if (entry_is(to_folder, to_name, file_identity_t::of(to.get()).value_or(file_identity_t())))
            ::unlinkat(to_folder, to_name.c_str(), 0);
        throw;
    }
}

file_identity_t copy_entry(const std::string& path, const file_identity_t& judged, const std::string& to_folder,
                           const std::string& to_name, const copy_options_t& options) {
    const folder_entry_t entry = walk_to_entry(path);
    const unique_fd_t to = walk_to_folder(to_folder);
    return copy_judged(entry.folder.get(), entry.name, judged, to.get(), to_name, options);
}

} // namespace fileact
