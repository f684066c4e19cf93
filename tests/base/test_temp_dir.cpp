/*
 * Exercises temp_dir_t, which makes a "kavex-" directory under $TMPDIR. A failed creation is
 * reported with the parent path and the system's reason. On destruction it removes its whole tree,
 * even one the test stripped of permissions, and deletes symbolic links without touching their
 * targets.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <stdexcept>
#include <string>

#include "env_guard.h"
#include "file_util.h"
#include "temp_dir.h"

// Every test's temporary files depend on this fixture: where it makes its
// directory, what it says when it cannot, and that nothing is left behind.

TEST(TempDir, MadeInTmpdirAndRemovedWithATreeTheTestLockedUp) {
    temp_dir_t parent;
    std::string made;
    {
        env_guard_t env;
        // The trailing slash must not double, because the expected prefix has exactly one slash
        // before "kavex-".
        env.set("TMPDIR", parent.path() + "/");
        temp_dir_t dir;
        made = dir.path();
        const std::string prefix = parent.path() + "/kavex-";
        EXPECT_EQ(prefix, made.substr(0, prefix.size()));
        const std::string file = dir.write("a/b/c.txt", "text");
        EXPECT_EQ("text", read_text(file));
        // A test that takes every permission away from what it made.
        ASSERT_EQ(0, chmod((dir / "a/b").c_str(), 0));
        ASSERT_EQ(0, chmod((dir / "a").c_str(), 0));
        // 0500 leaves the top directory unwritable and the inner ones closed entirely, so removal
        // must still get through these modes.
        ASSERT_EQ(0, chmod(dir.path().c_str(), 0500));
    }
    EXPECT_FALSE(exists_lstat(made));
}

TEST(TempDir, FailureToMakeNamesTheParentAndTheReason) {
    temp_dir_t dir;
    const std::string missing = dir / "missing";
    try {
        temp_dir_t never(missing);
        ADD_FAILURE() << "made " << never.path();
    } catch (const std::runtime_error& e) {
        const std::string what = e.what();
        EXPECT_NE(std::string::npos, what.find(missing)) << what;
        EXPECT_NE(std::string::npos, what.find("No such file or directory")) << what;
    }
}

TEST(TempDir, LinksInTheTreeAreRemovedNotFollowed) {
    temp_dir_t outside;
    const std::string kept = outside.write("kept", "x");
    // The link's target is read-only and has content of its own, so following the link while
    // deleting would fail or change this mode.
    ASSERT_EQ(0, chmod(outside.path().c_str(), 0500));
    std::string made;
    {
        temp_dir_t dir;
        made = dir.path();
        ASSERT_EQ(0, symlink(outside.path().c_str(), (dir / "link").c_str()));
    }
    EXPECT_FALSE(exists_lstat(made));
    EXPECT_TRUE(exists_lstat(kept));
    struct stat st;
    ASSERT_EQ(0, stat(outside.path().c_str(), &st));
    EXPECT_EQ(0500u, st.st_mode & 07777) << "the link's target kept its mode";
}
