/*
 * Checks the folders first, then the file as the last name inside the folder reached.
 */
#include "kavexdc/walked_file.h"

#include "kavexdc/step_walk.h"

bool walked_file_t::changed_at(const std::string& path, const struct timespec& sent) const {
    // Without folders, changed exactly when a file was looked at.
    if (!folders_)
        return look_.identity().has_value();
    const fileact::unique_fd_t folder = folders_.reach_unchanged(path, sent);
    if (!folder.valid())
        return true;
    return look_.changed_at(folder.get(), last_name(path));
}
