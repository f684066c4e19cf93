#pragma once
// The entries of one report block nested by archive level.
#include <vector>

#include "kavexdc/parser/nested_node.h"
#include "threats/report_entry.h"

namespace report {

class archive_t : public kavex::parser::nested_node_t<archive_t, entry_t> {
public:
    explicit archive_t(const entry_t& entry = entry_t());

private:
    friend void fill_archive(archive_t& root, const std::vector<entry_t>& entries);
};

// The root becomes the first entry, with the following ones nested below
// it by level: deeper than the entry before is its child, the same level its
// sibling, shallower by d a child of its ancestor d + 1 steps up. Nothing
// nests beside the root: what would is put under it. An empty list leaves
// the root as it is.
void fill_archive(archive_t& root, const std::vector<entry_t>& entries);

} // namespace report
