// The report records of one object, one report line per input line, nested
// into a tree. The tree is well linked, holds no node that was not a record,
// and copies of it (whole, and a branch assigned over its own root) have the
// same shape.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_check.h"
#include "kavexdc/parser/entry.h"
#include "kavexdc/parser/entry_tree.h"

using namespace kavex::parser;

namespace {

// Walks without recursion; checks every parent link; the shape as text.
size_t check_tree(const entry_tree_t& root, std::string& shape) {
    size_t count = 0;
    std::vector<std::pair<const entry_tree_t*, size_t>> todo{{&root, 0}};
    while (!todo.empty()) {
        const entry_tree_t* n = todo.back().first;
        const size_t depth = todo.back().second;
        todo.pop_back();
        ++count;
        shape += std::to_string(depth) + ":" + std::to_string(n->entry().type) + n->entry().path + "\n";
        for (auto it = n->children().rbegin(); it != n->children().rend(); ++it) {
            FUZZ_CHECK((*it)->parent() == n);
            todo.emplace_back(it->get(), depth + 1);
        }
    }
    return count;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    std::vector<entry_t> entries;
    size_t start = 0;
    while (start <= input.size()) {
        size_t end = input.find('\n', start);
        if (end == std::string::npos)
            end = input.size();
        if (const boost::optional<entry_t> e = parse_line(input.substr(start, end - start)))
            entries.push_back(*e);
        start = end + 1;
    }
    if (entries.empty())
        return 0;

    entry_tree_t tree(entries);
    FUZZ_CHECK(tree.parent() == nullptr);
    FUZZ_CHECK(tree.entry().path == entries.front().path);
    std::string shape;
    FUZZ_CHECK(check_tree(tree, shape) <= entries.size());

    const entry_tree_t copy(tree);
    std::string copy_shape;
    check_tree(copy, copy_shape);
    FUZZ_CHECK(copy_shape == shape);

    if (!tree.children().empty()) {
        entry_tree_t branch(*tree.children().front());
        entry_tree_t replaced(tree);
        replaced = *replaced.children().front();
        std::string a, b;
        check_tree(branch, a);
        check_tree(replaced, b);
        FUZZ_CHECK(a == b);
    }
    return 0;
}
