#include "windows/qu_seen_entries.h"

#include <libintl.h>

#include "base/display_name.h"
#include "base/pel_error.h"

namespace pel {

qu_seen_entries_t::qu_seen_entries_t(const quarantine_t::file_list_t& list) {
    for (const auto& file : list)
        add(*file);
}

void qu_seen_entries_t::add(const qu_file_t& file) {
    seen_[file.current_path] = file_identity_t::of(file.current_path);
}

bool qu_seen_entries_t::unchanged(const qu_file_t& file) const {
    const auto seen = seen_.find(file.current_path);
    return seen != seen_.end() && seen->second && file_identity_t::of(file.current_path) == seen->second;
}

void qu_seen_entries_t::check(const qu_file_t& file, const std::string& name) const {
    if (!unchanged(file))
        throw pel_error_t("", changed_text(name));
}

std::string qu_seen_entries_t::changed_text(const std::string& name) {
    return pel_utils::display_path(name) + " - " + gettext("another file was put in its place meanwhile");
}

} // namespace pel
