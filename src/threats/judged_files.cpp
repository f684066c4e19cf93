/*
 * Maps each path to the file identity recorded for it. A none identity erases the entry, so at()
 * then returns none just as for a path never set.
 */
#include "threats/judged_files.h"

namespace pel {

void judged_files_t::set(const std::string& path, const boost::optional<file_identity_t>& judged) {
    if (judged)
        judged_[path] = *judged;
    else
        judged_.erase(path);
}

boost::optional<file_identity_t> judged_files_t::at(const std::string& path) const {
    const auto found = judged_.find(path);
    if (found == judged_.end())
        return boost::none;
    return found->second;
}

} // namespace pel
