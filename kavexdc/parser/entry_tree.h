#pragma once
// The report records of one scanned object nested by archive level, as the
// result views show them.
#include <vector>

#include "kavexdc/parser/entry.h"
#include "kavexdc/parser/nested_node.h"

namespace kavex {
namespace parser {

class entry_tree_t : public nested_node_t<entry_tree_t, entry_t> {
public:
    // A root without children.
    explicit entry_tree_t(const entry_t& entry);

    // The tree of the records of one scanned object, in report order. An
    // archive or packed object left without reported contents is dropped,
    // except the root. Throws std::invalid_argument for an empty list.
    explicit entry_tree_t(const std::vector<entry_t>& entries);

    // No children and the type of an archive or a packed object.
    bool is_clean_archive() const;

private:
    void drop_last_child_if_clean_archive();
};

} // namespace parser
} // namespace kavex
