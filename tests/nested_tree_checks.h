#pragma once
// Checks shared by the tests of the nesting trees of report entries.
#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

// The tree as text: each node's path, its children in brackets.
template <class Node>
std::string tree_shape(const Node& node) {
    std::string s = node.entry().path;
    if (!node.children().empty()) {
        s += "[";
        for (std::size_t i = 0; i < node.children().size(); ++i)
            s += (i ? "," : "") + tree_shape(*node.children()[i]);
        s += "]";
    }
    return s;
}

// Every child points back at the node that holds it (a failure otherwise);
// returns the number of nodes. Walks without recursion, for deep trees.
template <class Node>
std::size_t check_links(const Node& root) {
    std::size_t count = 0;
    std::vector<const Node*> todo{&root};
    while (!todo.empty()) {
        const Node* n = todo.back();
        todo.pop_back();
        ++count;
        for (const auto& c : n->children()) {
            if (c->parent() != n) {
                ADD_FAILURE() << "broken parent link at " << c->entry().path;
                return count;
            }
            todo.push_back(c.get());
        }
    }
    return count;
}
