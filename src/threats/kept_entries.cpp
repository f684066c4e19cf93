#include "threats/kept_entries.h"

#include <dirent.h>

#include <algorithm>
#include <exception>
#include <memory>
#include <utility>

#include "base/fs.h"
#include "base/path_utils.h"
#include "quarantine/qu_file.h"
#include "quarantine/qu_names.h"

namespace pel_actions {

namespace {

// Whether the Quarantine may have stored a file named `base` as `name`: under
// its own name, or followed by a counter in parentheses.
bool stored_as(const std::string& name, const std::string& base) {
    if (name == base)
        return true;
    if (name.size() < base.size() + 3 || name.compare(0, base.size(), base) != 0 || name[base.size()] != '(' ||
        name.back() != ')')
        return false;
    return std::all_of(name.begin() + static_cast<long>(base.size()) + 1, name.end() - 1,
                       [](char c) { return c >= '0' && c <= '9'; });
}

} // namespace

kept_entries_t::kept_entries_t(std::string folder) : folder_(std::move(folder)) {}

const std::set<std::string>& kept_entries_t::names() {
    if (names_)
        return *names_;
    names_.emplace();
    // A folder that cannot be read holds nothing a store could have left:
    // each store then says why it fails.
    const std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder_.c_str()), &::closedir);
    if (!dir)
        return *names_;
    while (const struct dirent* entry = ::readdir(dir.get()))
        names_->insert(entry->d_name);
    return *names_;
}

std::vector<kept_entries_t::entry_t>& kept_entries_t::named_as(const std::string& base) {
    const auto found = by_base_.find(base);
    if (found != by_base_.end())
        return found->second;
    std::vector<entry_t>& entries = by_base_[base];
    const std::set<std::string>& all = names();
    for (auto name = all.lower_bound(base); name != all.end() && name->compare(0, base.size(), base) == 0; ++name) {
        const std::string path = folder_ + "/" + *name;
        // As the Quarantine lists its entries: neither an information file
        // nor a folder, and readable as a file.
        if (!stored_as(*name, base) || pel::qu_name_kind(path) != pel::qu_name_kind_t::entry)
            continue;
        try {
            if (fs::directory_exists(path))
                continue;
            const pel::qu_file_t file(path, true);
            entries.push_back(entry_t{path, file.status.original_name, file.status.time, file.status.state});
        } catch (const std::exception&) {
        }
    }
    return entries;
}

boost::optional<std::string> kept_entries_t::entry_of(const kept_copy_t& copy) {
    for (const entry_t& entry : named_as(pel_utils::base_name(copy.original_name)))
        if (entry.original_name == copy.original_name && entry.time == copy.time && entry.state == copy.state)
            return entry.path;
    return boost::none;
}

void kept_entries_t::stored(const kept_copy_t& copy, const std::string& path) {
    // Not read yet: the new entry is read with the others.
    if (!names_ || pel_utils::dir_name(path) != folder_)
        return;
    const std::string name = pel_utils::base_name(path);
    names_->insert(name);
    const std::string base = pel_utils::base_name(copy.original_name);
    const auto found = by_base_.find(base);
    if (found == by_base_.end() || !stored_as(name, base))
        return;
    std::vector<entry_t>& entries = found->second;
    const auto at = std::lower_bound(entries.begin(), entries.end(), path,
                                     [](const entry_t& e, const std::string& p) { return e.path < p; });
    // The entry of an earlier store the store finished: listed already.
    if (at != entries.end() && at->path == path)
        return;
    entries.insert(at, entry_t{path, copy.original_name, copy.time, copy.state});
}

} // namespace pel_actions
