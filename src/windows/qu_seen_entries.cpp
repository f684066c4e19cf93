/*
 * Records what each quarantine entry looked like when the person saw it, and compares live entries
 * against that record. Entries are keyed by their name in the store, which is the basename of the
 * current path. add takes the stored file's identity at the moment of the call, while add_shown
 * records what a row showed, including the original path. unchanged, check, check_place and stored
 * all look up through find, so an entry never added counts as unseen.
 */
#include "windows/qu_seen_entries.h"

#include <libintl.h>

#include <cerrno>

#include "base/display_name.h"
#include "base/path_utils.h"
#include "base/pel_error.h"
#include "quarantine/qu_meanwhile.h"

namespace pel {

qu_seen_entries_t::qu_seen_entries_t(const quarantine_t::file_list_t& list) {
    for (const auto& file : list)
        add(*file);
}

void qu_seen_entries_t::add(const qu_file_t& file) {
    // operator[] creates the slot if it is missing. Adding again replaces only the identity and
    // keeps any original path from add_shown.
    seen_[pel_utils::base_name(file.current_path)].stored = file_identity_t::of(file.current_path);
}

void qu_seen_entries_t::add_shown(const std::string& name, const boost::optional<file_identity_t>& stored,
                                  const std::string& original) {
    // Replaces the whole record, identity and original path together.
    seen_[name] = seen_t{stored, original};
}

const qu_seen_entries_t::seen_t* qu_seen_entries_t::find(const qu_file_t& file) const {
    const auto seen = seen_.find(pel_utils::base_name(file.current_path));
    return seen == seen_.end() ? nullptr : &seen->second;
}

bool qu_seen_entries_t::unchanged(const qu_file_t& file) const {
    const seen_t* seen = find(file);
    // False when the entry was not seen, was seen as absent, or its file now differs, so two
    // absences never match.
    return seen && seen->stored && file_identity_t::of(file.current_path) == seen->stored;
}

void qu_seen_entries_t::check(const qu_file_t& file, const std::string& name) const {
    const seen_t* seen = find(file);
    const boost::optional<file_identity_t> now = file_identity_t::of(file.current_path);
    // ENOENT means nothing is at the name any more. Any other failure to look falls through to the
    // changed message.
    if (!now && errno == ENOENT)
        throw pel_error_t("", qu_gone_meanwhile(name));
    // An entry never seen, or seen as absent, gets the changed message as well.
    if (!seen || !seen->stored || now != seen->stored)
        throw pel_error_t("", changed_text(name));
}

void qu_seen_entries_t::check_place(const qu_file_t& file, const std::string& name) const {
    const seen_t* seen = find(file);
    // Entries recorded by add carry no original path, so this check is skipped for them.
    if (seen && seen->original && *seen->original != file.status.original_name)
        throw pel_error_t("", pel_utils::display_path(name) + " - " +
                                  gettext("its information was changed meanwhile, and names another original path "
                                          "than the one shown: look at it again before you restore it"));
}

boost::optional<file_identity_t> qu_seen_entries_t::stored(const qu_file_t& file) const {
    const seen_t* seen = find(file);
    // Gives none both for an unseen entry and for one seen as absent.
    return seen ? seen->stored : boost::none;
}

std::string qu_seen_entries_t::changed_text(const std::string& name) { return qu_replaced_meanwhile(name); }

} // namespace pel
