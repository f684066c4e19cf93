#pragma once
// Which scan targets are ticked: a local selection, a selection on remote
// file systems, and the paths the current scan mode excludes, which never
// count as selected.
#include <string>
#include <vector>

#include "base/path_selector.h"

namespace pel {

class path_selecting_rules_t {
public:
    typedef path_selector_templ<std::vector> selector_t;

    // `remote` picks the remote selection, else the local one.
    void add_path(const std::string& path, bool remote);
    void add_paths(const std::vector<std::string>& paths);
    void add_remote_paths(const std::vector<std::string>& paths);
    void add_excluded_in_mode(const std::vector<std::string>& paths);
    // The path and everything below it leave the local selection.
    void remove_path(const std::string& path);

    // Not when the mode excludes the path or a parent of it; otherwise when
    // the chosen selection holds the path or a parent of it.
    bool already_contain(const std::string& path, bool remote) const;
    // Some path of the chosen selection lies strictly below this one.
    bool is_parent_path(const std::string& path, bool remote) const;

    const std::vector<std::string>& get_store() const;
    const std::vector<std::string>& get_remote_store() const;
    selector_t get_selected() const;

    // Empties both selections; the mode's exclusions stay.
    void clear();
    void reset_with_selected(const selector_t& selector);

private:
    selector_t local_;
    selector_t remote_;
    selector_t excluded_in_mode_;
};

} // namespace pel
