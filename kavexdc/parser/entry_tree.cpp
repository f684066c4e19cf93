#include "kavexdc/parser/entry_tree.h"

#include <stdexcept>

namespace kavex {
namespace parser {

namespace {

const entry_t& first_of(const std::vector<entry_t>& entries) {
    if (entries.empty())
        throw std::invalid_argument("cannot build a report tree without entries");
    return entries.front();
}

} // namespace

entry_tree_t::entry_tree_t(const entry_t& entry) : nested_node_t(entry) {}

entry_tree_t::entry_tree_t(const std::vector<entry_t>& entries) : nested_node_t(first_of(entries)) {
    // An archive at the top is shown like an object that could not be fully
    // checked: its contents are reported below it.
    if (entry().type == entry_archive)
        mutable_entry().global_type = global_error;

    entry_tree_t* cur = this;
    for (std::size_t i = 1; i < entries.size(); ++i) {
        const entry_t& previous = entries[i - 1];
        const entry_t& e = entries[i];
        entry_tree_t* target = cur;
        if (previous.level >= e.level) {
            // Not deeper: cur's archive gets no more contents, so a clean one
            // goes; then climb one level per level of difference. Nothing is
            // left to climb above the root, which also bounds the loop.
            if (target->parent_node()) {
                target = target->parent_node();
                target->drop_last_child_if_clean_archive();
            }
            for (unsigned long d = previous.level - e.level; d > 0 && target->parent_node(); --d) {
                target = target->parent_node();
                target->drop_last_child_if_clean_archive();
            }
        }
        cur = &target->append_child(e);
    }
    while (cur->is_clean_archive() && cur->parent_node()) {
        entry_tree_t* parent = cur->parent_node();
        parent->remove_last_child();
        cur = parent;
    }
}

bool entry_tree_t::is_clean_archive() const {
    return children().empty() && (entry().type == entry_archive || entry().type == entry_packed);
}

void entry_tree_t::drop_last_child_if_clean_archive() {
    if (!children().empty() && children().back()->is_clean_archive())
        remove_last_child();
}

} // namespace parser
} // namespace kavex
