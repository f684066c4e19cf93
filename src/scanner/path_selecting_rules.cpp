/*
 * Thin routing over three path selectors: additions go to the local or the remote selection,
 * exclusions to the mode's selector, and already_contain checks the exclusions before either
 * selection.
 */
#include "scanner/path_selecting_rules.h"

namespace pel {

void path_selecting_rules_t::add_path(const std::string& path, bool remote) {
    (remote ? remote_ : local_).add_path(path);
}

// The plain list forms only ever reach the local selection; removal below does too.
void path_selecting_rules_t::add_paths(const std::vector<std::string>& paths) { local_.add_pathes(paths); }

void path_selecting_rules_t::add_remote_paths(const std::vector<std::string>& paths) { remote_.add_pathes(paths); }

void path_selecting_rules_t::add_excluded_in_mode(const std::vector<std::string>& paths) {
    excluded_in_mode_.add_pathes(paths);
}

void path_selecting_rules_t::remove_path(const std::string& path) { local_.remove_path(path); }

bool path_selecting_rules_t::already_contain(const std::string& path, bool remote) const {
    // An excluded path counts as unselected even when a selection holds it.
    if (excluded_in_mode_.already_contain(path))
        return false;
    return (remote ? remote_ : local_).already_contain(path);
}

bool path_selecting_rules_t::is_parent_path(const std::string& path, bool remote) const {
    return (remote ? remote_ : local_).is_parent_path(path);
}

const std::vector<std::string>& path_selecting_rules_t::get_store() const { return local_.get_store(); }

const std::vector<std::string>& path_selecting_rules_t::get_remote_store() const { return remote_.get_store(); }

// Returns a copy, not a reference.
path_selecting_rules_t::selector_t path_selecting_rules_t::get_selected() const { return local_; }

void path_selecting_rules_t::clear() {
    local_.clear();
    remote_.clear();
}

// The remote selection is emptied too; the mode's exclusions stay.
void path_selecting_rules_t::reset_with_selected(const selector_t& selector) {
    clear();
    local_ = selector;
}

} // namespace pel
