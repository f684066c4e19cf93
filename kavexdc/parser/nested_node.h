#pragma once
// A node of a nesting tree (an archive and the objects found inside it).
// Children are held by pointer, so a node keeps its address while its
// parent's children list grows and the parent links stay valid; copies and
// moves re-link the children to their new parent. Copying and destroying walk
// the tree without recursion, so a report nested as deep as memory allows
// cannot exhaust the stack.
#include <memory>
#include <utility>
#include <vector>

namespace kavex {
namespace parser {

// Node is the derived node type (it must be constructible from an Entry).
template <class Node, class Entry>
class nested_node_t {
public:
    typedef std::vector<std::unique_ptr<Node>> children_t;

    const Entry& entry() const { return entry_; }
    // In report order.
    const children_t& children() const { return children_; }
    // The node this one is nested in; null for a root.
    const Node* parent() const { return static_cast<const Node*>(parent_); }

protected:
    explicit nested_node_t(const Entry& entry) : entry_(entry), parent_(nullptr) {}

    // Deep copy; the copy keeps the parent link of the original.
    nested_node_t(const nested_node_t& other) : entry_(other.entry_), parent_(other.parent_) {
        copy_children_of(other);
    }

    nested_node_t(nested_node_t&& other) noexcept
        : entry_(std::move(other.entry_)), children_(std::move(other.children_)), parent_(other.parent_) {
        adopt_children();
    }

    nested_node_t& operator=(const nested_node_t& other) {
        if (this != &other) {
            // Copy first: other may be a node of this very tree.
            nested_node_t copy(other);
            *this = std::move(copy);
        }
        return *this;
    }

    nested_node_t& operator=(nested_node_t&& other) {
        if (this != &other) {
            // other may live inside the subtree being replaced: release the old
            // children only once other's content has been taken.
            children_t old = std::move(children_);
            entry_ = std::move(other.entry_);
            children_ = std::move(other.children_);
            parent_ = other.parent_;
            adopt_children();
            destroy(std::move(old));
        }
        return *this;
    }

    ~nested_node_t() { destroy(std::move(children_)); }

    Entry& mutable_entry() { return entry_; }
    Node* parent_node() { return static_cast<Node*>(parent_); }

    Node& append_child(const Entry& entry) {
        children_.push_back(std::unique_ptr<Node>(new Node(entry)));
        base_of(*children_.back()).parent_ = this;
        return *children_.back();
    }

    void remove_last_child() {
        children_t gone;
        gone.push_back(std::move(children_.back()));
        children_.pop_back();
        destroy(std::move(gone));
    }

private:
    static nested_node_t& base_of(Node& node) { return node; }
    static const nested_node_t& base_of(const Node& node) { return node; }

    void adopt_children() {
        for (auto& child : children_)
            base_of(*child).parent_ = this;
    }

    void copy_children_of(const nested_node_t& source) {
        std::vector<std::pair<const nested_node_t*, nested_node_t*>> todo;
        todo.emplace_back(&source, this);
        while (!todo.empty()) {
            const nested_node_t* from = todo.back().first;
            nested_node_t* to = todo.back().second;
            todo.pop_back();
            to->children_.reserve(from->children_.size());
            for (const auto& child : from->children_) {
                nested_node_t& made = base_of(to->append_child(base_of(*child).entry_));
                todo.emplace_back(&base_of(*child), &made);
            }
        }
    }

    // Takes the subtrees apart leaf by leaf instead of letting each node
    // destroy its children recursively.
    static void destroy(children_t&& nodes) {
        children_t pending = std::move(nodes);
        while (!pending.empty()) {
            std::unique_ptr<Node> node = std::move(pending.back());
            pending.pop_back();
            children_t& grand = base_of(*node).children_;
            for (auto& child : grand)
                pending.push_back(std::move(child));
            grand.clear();
        }
    }

    Entry entry_;
    children_t children_;
    nested_node_t* parent_;
};

} // namespace parser
} // namespace kavex
