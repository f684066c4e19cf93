#pragma once
// A list of paths kept normalised: no trailing slashes, no duplicates and no
// path lying under another listed path. Being "under" is textual: nothing is
// looked up in the file system. Blanks at the ends are part of a name, and
// are kept.
#include <algorithm>
#include <set>
#include <utility>
#include <stdexcept>
#include <string>

namespace pel {

template <template <typename...> class Container>
class path_selector_templ {
public:
    typedef Container<std::string> store_t;

    const store_t& get_store() const { return store_; }

    void clear() {
        store_.clear();
        sorted_.clear();
    }

    // Adds one path unless it or one of its parents is listed already; the
    // listed paths under it give way to it. An empty path is ignored.
    path_selector_templ& add_path(const std::string& path) {
        if (path.empty())
            return *this;
        const std::string p = normal(path);
        if (already_contain(p))
            return *this;
        remove_path(p);
        store_.push_back(p);
        sorted_.insert(p);
        return *this;
    }

    template <typename T, template <typename...> class C>
    path_selector_templ& add_pathes(const C<T>& paths) {
        for (const auto& p : paths)
            if (!p.empty())
                add_path(p);
        return *this;
    }

    // Removes the path (normalised) and every listed path under it (taken
    // as given, so "/a/" removes "/a" but none of its children).
    path_selector_templ& remove_path(const std::string& path) {
        if (path.empty())
            return *this;
        const std::string n = normal(path);
        // The sorted copy finds what goes; the list in its order is only
        // walked when something does, so that a pick of many files, where
        // nothing lies under anything, costs a look-up a path.
        if (sorted_.count(n) == 0 && !is_parent_path(path))
            return *this;
        store_.erase(std::remove_if(store_.begin(), store_.end(),
                                    [&](const std::string& e) { return e == n || parent_child(path, e); }),
                     store_.end());
        if (path == "/") {
            sorted_ = std::set<std::string>(store_.begin(), store_.end());
            return *this;
        }
        sorted_.erase(n);
        const auto under = children(path);
        sorted_.erase(under.first, under.second);
        return *this;
    }

    // A listed path equals path or is a parent of it.
    bool already_contain(const std::string& path) const {
        if (sorted_.count(path) != 0)
            return true;
        if (path.size() > 1 && sorted_.count("/") != 0)
            return true;
        // A parent is what stands before one of the path's slashes.
        for (std::string::size_type slash = path.find('/', 1); slash != std::string::npos;
             slash = path.find('/', slash + 1))
            if (sorted_.count(path.substr(0, slash)) != 0)
                return true;
        return false;
    }

    // path is a parent of a listed path.
    bool is_parent_path(const std::string& path) const {
        if (path.empty())
            return false;
        if (path == "/") {
            // The root is a parent of every longer string; the shorter ones
            // are a few at most.
            for (const std::string& e : sorted_)
                if (e.size() > 1)
                    return true;
            return false;
        }
        const auto under = children(path);
        return under.first != under.second;
    }

    // "/home" is a parent of "/home/a" but not of "/home2"; "/" is a parent
    // of every longer string; nothing is its own parent.
    static bool parent_child(const std::string& parent, const std::string& child) {
        if (parent.empty() || child.empty())
            return false;
        if (parent == "/")
            return child.size() > 1;
        if (child.compare(0, parent.size(), parent) != 0)
            return false;
        return child.size() > parent.size() && child[parent.size()] == '/';
    }

    // path without trailing slashes; "///" gives "/". path must not be empty.
    static std::string normal(const std::string& path) {
        std::string ret = path;
        try {
            while (ret.size() > 1 && ret.back() == '/')
                ret.pop_back();
        } catch (const std::exception& e) {
            throw std::logic_error(std::string(e.what()) + " - path:" + path +
                                   ", ret.size()=" + std::to_string(ret.size()));
        }
        return ret;
    }

private:
    typedef std::set<std::string>::const_iterator sorted_iterator_t;

    // The listed paths under `parent` other than the root's, as
    // parent_child() tells them: those that begin with it and a slash, which
    // sort together, from "<parent>/" up to "<parent>0" ('0' follows '/').
    std::pair<sorted_iterator_t, sorted_iterator_t> children(const std::string& parent) const {
        return {sorted_.lower_bound(parent + '/'), sorted_.lower_bound(parent + '0')};
    }

    store_t store_;
    // The same paths, sorted, to find parents and children without a walk
    // through the list.
    std::set<std::string> sorted_;
};

} // namespace pel
