/*
 * Checks pel::path_selector_templ over std::vector. Adding keeps a list in which no entry lies
 * under another: a new child of an entry is dropped, and a new parent replaces the children
 * already present and goes to the end. Names are normalised only by stripping trailing slashes,
 * and parent_child is a purely textual test. A random run compares every add and remove with a
 * plain list that is walked in full.
 */
#include <gtest/gtest.h>

#include <list>
#include <string>
#include <vector>

#include "base/path_selector.h"

namespace {

typedef pel::path_selector_templ<std::vector> selector_t;
typedef std::vector<std::string> paths_t;

// Adds in order. Order matters because the survivors keep the order in which they were added.
selector_t made_of(const paths_t& adds) {
    selector_t s;
    for (const std::string& p : adds)
        s.add_path(p);
    return s;
}

} // namespace

// In the third case "/home/a" drops both its children and goes after "/x". In "/h/dir /" the
// normalised "/h/dir " is a parent of "/h/dir /x" and replaces it, while "/h/dir" is no parent of
// "/h/dir " because a blank, not a slash, follows. The empty name is skipped, while "   " is kept.
TEST(PathSelector, AddKeepsTheListNormalised) {
    struct {
        paths_t adds, expected;
    } cases[] = {
        {{"/home/a", "/home/a/b"}, {"/home/a"}},
        {{"/home/a/b", "/home"}, {"/home"}},
        {{"/home/a/b", "/x", "/home/a/c", "/home/a"}, {"/x", "/home/a"}},
        // Blanks, tabs and line breaks are a name's own: nothing is trimmed.
        {{" /tmp/ ", "/tmp"}, {" /tmp/ ", "/tmp"}},
        {{"\t/tmp//\r\n"}, {"\t/tmp//\r\n"}},
        {{"/h/doc.pdf", "/h/doc.pdf ", "/h/doc.pdf\t", " /h/doc.pdf"},
         {"/h/doc.pdf", "/h/doc.pdf ", "/h/doc.pdf\t", " /h/doc.pdf"}},
        {{"/h/dir /x", "/h/dir /", "/h/dir"}, {"/h/dir ", "/h/dir"}},
        {{"/home", "/home2"}, {"/home", "/home2"}},
        {{"/home/a", "/home/ab"}, {"/home/a", "/home/ab"}},
        {{"/home/ab", "/home/a"}, {"/home/ab", "/home/a"}},
        {{"/c", "/b", "/a"}, {"/c", "/b", "/a"}},
        {{"/a", "/b", "/"}, {"/"}},
        {{"/", "/etc", "/home/x"}, {"/"}},
        {{"///"}, {"/"}},
        {{"", "   ", "\n"}, {"   ", "\n"}},
        {{"/a", "/a/"}, {"/a"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.expected, made_of(c.adds).get_store()) << ::testing::PrintToString(c.adds);
}

// The rule the cases fix: the child is longer than the parent, starts with it, and has '/' right
// after it. "/" is the exception and counts as parent of any longer string, even one without a
// leading slash. An empty string is never a parent or a child.
TEST(PathSelector, ParentChildIsTextual) {
    struct {
        std::string parent, child;
        bool expected;
    } cases[] = {
        {"/home", "/home/a", true},
        {"/home", "/home2", false},
        {"/home/a", "/home/ab", false},
        {"/home/a", "/home/a", false},
        {"/home/a/", "/home/a/b", false}, // the trailing slash is not stripped here
        {"/", "/x", true},
        {"/", "x", false},
        {"/", "xy", true}, // the root covers every longer string
        {"/", "/", false},
        {"", "/a", false},
        {"/a", "", false},
        {"/a/b", "/a", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.expected, selector_t::parent_child(c.parent, c.child)) << c.parent << " | " << c.child;
}

// Trailing slashes go, but a name made only of slashes becomes "/". A relative name stays
// relative.
TEST(PathSelector, Normal) {
    EXPECT_EQ("/a", selector_t::normal("/a//"));
    EXPECT_EQ("/", selector_t::normal("///"));
    EXPECT_EQ("/", selector_t::normal("/"));
    EXPECT_EQ("a", selector_t::normal("a/"));
}

// Removal drops entries equal to the normalised argument, and entries that are children of the raw
// argument. Removing "/a/" matches neither "/a/b" nor anything else. Removing "/a" drops "/a/b"
// but keeps "/a2".
TEST(PathSelector, RemoveUsesTheArgumentAsGivenForChildren) {
    selector_t s = made_of({"/a/b", "/c", "/a2"});
    const selector_t copy = s;
    s.remove_path("/a/");
    EXPECT_EQ((paths_t{"/a/b", "/c", "/a2"}), s.get_store()); // child test with "/a/" itself
    s.remove_path("/a");
    EXPECT_EQ((paths_t{"/c", "/a2"}), s.get_store());
    s.remove_path("");
    EXPECT_EQ((paths_t{"/c", "/a2"}), s.get_store());
    s.remove_path("/c/"); // the entry itself is compared normalised
    EXPECT_EQ((paths_t{"/a2"}), s.get_store());
    EXPECT_EQ((paths_t{"/a/b", "/c", "/a2"}), copy.get_store()); // copies do not share
}

// already_contain is true when an entry equals the path or is its parent. is_parent_path is true
// when the path is the parent of some entry.
TEST(PathSelector, AlreadyContainAndIsParentPath) {
    const selector_t s = made_of({"/a", "/x/y"});
    struct {
        std::string path;
        bool contained, parent;
    } cases[] = {
        {"/a", true, false},     {"/a/", true, false}, // "/a/" lies under "/a" textually
        {"/a/b/c", true, false}, {"/ab", false, false}, {"/x", false, true},
        {"/x/", false, false}, // not normalised: "/x/" is no parent of "/x/y"
        {"/x/y", true, false},   {"/", false, true},    {"", false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.contained, s.already_contain(c.path)) << c.path;
        EXPECT_EQ(c.parent, s.is_parent_path(c.path)) << c.path;
    }
}

// "x" is no longer than "/", so even the root does not cover it.
TEST(PathSelector, RootCoversEverything) {
    const selector_t s = made_of({"/"});
    EXPECT_TRUE(s.already_contain("/etc/passwd"));
    EXPECT_TRUE(s.already_contain("/"));
    EXPECT_FALSE(s.already_contain("x"));
}

// add_pathes returns the selector, so calls chain. Empty items are skipped, and "/b/c" is dropped
// under "/b". Any container of strings is accepted, a std::list included.
TEST(PathSelector, AddPathesSkipsEmptyItemsAndAcceptsOtherContainers) {
    selector_t s;
    s.add_pathes(paths_t{"/b/", "", "/a", "/b/c"}).add_path("/d");
    EXPECT_EQ((paths_t{"/b", "/a", "/d"}), s.get_store());
    s.clear();
    EXPECT_TRUE(s.get_store().empty());
    s.add_pathes(std::list<std::string>{"/z", "/z/z"});
    EXPECT_EQ((paths_t{"/z"}), s.get_store());
}

namespace {

// The list as it was kept before it had a sorted copy beside it: every add
// and remove walked the whole list.
struct walked_list_t {
    // The plain list that every add and remove walks in full; the random test takes its contents
    // as the expected result.
    paths_t store;

    // Skips empty names. Does nothing when an entry equals the normalised name or is its parent.
    // Otherwise removes the name's descendants and appends it.
    void add(const std::string& raw) {
        if (raw.empty())
            return;
        const std::string p = selector_t::normal(raw);
        for (const std::string& e : store)
            if (e == p || selector_t::parent_child(e, p))
                return;
        remove(p);
        store.push_back(p);
    }
    // Keeps the rule of remove_path: it compares entries with the normalised name for equality,
    // but with the raw name for the child test.
    void remove(const std::string& raw) {
        if (raw.empty())
            return;
        const std::string n = selector_t::normal(raw);
        paths_t kept;
        for (const std::string& e : store)
            if (!(e == n || selector_t::parent_child(raw, e)))
                kept.push_back(e);
        store = kept;
    }
};

} // namespace

// Random adds and removes over a small set of names that nest in every way
// (the root, relative names, one-character names, doubled and trailing
// slashes) keep the same list as a walk through it would.
TEST(PathSelector, KeepsTheListAWalkWouldKeep) {
    const paths_t names = {"/",    "/a",  "/a/",  "/a/b",  "/a/b/c", "/ab",   "/a//b", "a",    "a/b", "b",
                           "/b/a", "/a0", "/a.b", "/a/bc", "//",     "/a/b/", "x",     "/x/y", "",    " /a "};
    // A fixed seed with a linear congruential step makes every run repeat exactly, so a failure
    // can be replayed. Bits 16 to 30 are used.
    unsigned seed = 12345;
    const auto next = [&seed]() {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) & 0x7fff;
    };
    for (int run = 0; run < 200; ++run) {
        selector_t s;
        walked_list_t model;
        for (int step = 0; step < 30; ++step) {
            const std::string& name = names[next() % names.size()];
            // One step in four removes a name; the rest add one.
            if (next() % 4 == 0) {
                s.remove_path(name);
                model.remove(name);
            } else {
                s.add_path(name);
                model.add(name);
            }
            ASSERT_EQ(model.store, s.get_store()) << "run " << run << " step " << step << " " << name;
            // After every step each name is also probed, the empty one included. The model's
            // answers are worked out by walking its list.
            for (const std::string& probe : names) {
                bool contained = false, parent = false;
                for (const std::string& e : model.store) {
                    contained = contained || e == probe || selector_t::parent_child(e, probe);
                    parent = parent || selector_t::parent_child(probe, e);
                }
                ASSERT_EQ(contained, s.already_contain(probe)) << probe;
                ASSERT_EQ(parent, s.is_parent_path(probe)) << probe;
            }
        }
    }
}
