#include "threats/report_archive.h"

namespace report {

archive_t::archive_t(const entry_t& entry) : nested_node_t(entry) {}

void fill_archive(archive_t& root, const std::vector<entry_t>& entries) {
    if (entries.empty())
        return;
    root = archive_t(entries.front());
    archive_t* cur = &root;
    for (std::size_t i = 1; i < entries.size(); ++i) {
        const std::size_t previous = entries[i - 1].level;
        const std::size_t level = entries[i].level;
        archive_t* target = cur;
        if (level <= previous && target->parent_node()) {
            // One step up for a sibling, one more per level of difference;
            // the climb stops at the root, which also bounds it.
            target = target->parent_node();
            for (std::size_t up = previous - level; up > 0 && target->parent_node(); --up)
                target = target->parent_node();
        }
        cur = &target->append_child(entries[i]);
    }
}

} // namespace report
