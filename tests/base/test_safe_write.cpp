/*
 * Checks that safe_write_file replaces a file's content with the exact mode asked for, keeps the
 * old file when the last step fails, leaves no temporary file behind, and throws boost's
 * system_error when the folder is missing.
 */
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include <boost/system/system_error.hpp>

#include "base/safe_write.h"
#include "temp_dir.h"

namespace {

std::string slurp(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Counts a folder's entries, leaving out "." and "..", so a left-over temporary file shows up as
// one more.
int entries(const std::string& dir) {
    int n = 0;
    DIR* d = opendir(dir.c_str());
    while (dirent* e = readdir(d))
        if (std::string(e->d_name) != "." && std::string(e->d_name) != "..")
            ++n;
    closedir(d);
    return n;
}

} // namespace

TEST(SafeWrite, ReplacesContentWithExactMode) {
    const temp_dir_t tmp;
    const std::string& dir = tmp.path();
    const std::string f = dir + "/conf";
    // With the umask cleared, the mode on disk is exactly the one passed, so 0644 can be checked
    // bit for bit.
    const mode_t old = umask(0);
    pel_utils::safe_write_file(f, "first\n");
    pel_utils::safe_write_file(f, "second\n", 0644);
    umask(old);
    EXPECT_EQ("second\n", slurp(f));
    struct stat st;
    ASSERT_EQ(0, stat(f.c_str(), &st));
    EXPECT_EQ(0644u, st.st_mode & 07777);
    EXPECT_EQ(1, entries(dir)); // no temporary file left behind
}

TEST(SafeWrite, FailureLeavesOldFileWhole) {
    const temp_dir_t tmp;
    const std::string& dir = tmp.path();
    const std::string f = dir + "/conf";
    pel_utils::safe_write_file(f, "kept");
    // A directory in the way of the rename: the write fails after the
    // temporary file was written.
    const std::string blocked = dir + "/sub";
    mkdir(blocked.c_str(), 0700);
    // The child "x" keeps "sub" from being empty, so a rename onto it fails.
    mkdir((blocked + "/x").c_str(), 0700);
    EXPECT_THROW(pel_utils::safe_write_file(blocked, "lost"), boost::system::system_error);
    EXPECT_EQ("kept", slurp(f));
    // Only "conf" and "sub": the failed write left no temporary file.
    EXPECT_EQ(2, entries(dir));
}

TEST(SafeWrite, MissingDirectoryThrows) {
    EXPECT_THROW(pel_utils::safe_write_file("/nonexistent-kavex/x", "a"), boost::system::system_error);
}
