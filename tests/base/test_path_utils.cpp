/*
 * Checks the path helpers in pel_utils against a temporary directory. extract_filename, dir_name
 * and base_name split strings. realpath resolves links and dots, glob matches patterns, and
 * is_vector_contains_path compares strings exactly. get_filename_for_copy finds a free name by
 * appending "(n)", and throws std::logic_error once n would pass 65535.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <glob.h>
#include <unistd.h>

#include <stdexcept>

#include <boost/filesystem/operations.hpp>

#include "base/path_utils.h"
#include "file_util.h"
#include "temp_dir.h"

TEST(PathUtils, ExtractFilename) {
    struct {
        std::string path, expected;
    } cases[] = {
        {"/a/b.txt", "b.txt"}, {"/a/b/", ""}, {"plain", ""}, {"/", ""}, {"a/b", "b"},
    };
    for (const auto& c : cases) {
        // The "junk" start shows that out is overwritten even when the result is empty.
        std::string out = "junk";
        pel_utils::extract_filename(c.path, out);
        EXPECT_EQ(c.expected, out) << c.path;
    }
}

// "" gives "." for both parts and "/" gives "/" for both. Trailing and doubled slashes are
// ignored. A path of over 11000 characters comes back whole in both parts.
TEST(PathUtils, DirNameAndBaseName) {
    const std::string longdir = "/" + std::string(5000, 'd');
    const std::string longname(6000, 'n');
    struct {
        std::string path, dir, base;
    } cases[] = {
        {"/usr/lib", "/usr", "lib"},
        {"/usr/", "/", "usr"},
        {"usr", ".", "usr"},
        {"/", "/", "/"},
        {"", ".", "."},
        {"a//b//", "a", "b"},
        {longdir + "/" + longname, longdir, longname},
    };
    for (const auto& c : cases) {
        // Only the first 40 characters go into a failure message, to keep it short.
        EXPECT_EQ(c.dir, pel_utils::dir_name(c.path)) << c.path.substr(0, 40);
        EXPECT_EQ(c.base, pel_utils::base_name(c.path)) << c.path.substr(0, 40);
    }
}

TEST(PathUtils, Realpath) {
    temp_dir_t tmp;
    write_text(tmp / "f", "");
    // The link points to the absolute path of f, so resolving it gives the same real path.
    symlink((tmp / "f").c_str(), (tmp / "l").c_str());
    const std::string real = pel_utils::realpath(tmp / "f");
    EXPECT_EQ(real, pel_utils::realpath(tmp.path() + "/./l"));
    EXPECT_EQ(real, pel_utils::realpath(tmp.path() + "//f"));
    EXPECT_EQ("", pel_utils::realpath(tmp / "missing"));
}

// The comparison is exact: neither the needle nor the entries lose a trailing slash.
TEST(PathUtils, IsVectorContainsPathComparesPlainly) {
    const std::vector<std::string> paths = {"/a", "/b/"};
    EXPECT_TRUE(pel_utils::is_vector_contains_path("/a", paths));
    EXPECT_FALSE(pel_utils::is_vector_contains_path("/a/", paths));
    EXPECT_FALSE(pel_utils::is_vector_contains_path("/b", paths));
    EXPECT_FALSE(pel_utils::is_vector_contains_path("/a", {}));
}

TEST(PathUtils, GlobInItsOrder) {
    temp_dir_t tmp;
    for (const char* n : {"update_48_2.png", "update_48_10.png", "update_48_1.png", "other.png"})
        write_text(tmp / n, "");
    // The order is byte-wise, so "10" sorts before "2".
    const std::vector<std::string> expected = {
        tmp / "update_48_1.png",
        tmp / "update_48_10.png",
        tmp / "update_48_2.png",
    };
    EXPECT_EQ(expected, pel_utils::glob(tmp / "update_48_*.png", 0));
    EXPECT_TRUE(pel_utils::glob(tmp / "nothing_*", 0).empty());
    // With GLOB_NOCHECK a pattern that matches nothing comes back as itself.
    EXPECT_EQ(std::vector<std::string>{tmp / "nothing_*"}, pel_utils::glob(tmp / "nothing_*", GLOB_NOCHECK));
}

// A free name is returned as it is. Otherwise "(n)" goes after the whole name, extension included,
// using the first n not yet taken.
TEST(PathUtils, FilenameForCopyAppendsACounterBehindTheExtension) {
    temp_dir_t tmp;
    const std::string f = tmp / "report.txt";
    EXPECT_EQ(f, pel_utils::get_filename_for_copy(f));
    write_text(f, "");
    EXPECT_EQ(f + "(1)", pel_utils::get_filename_for_copy(f));
    write_text(f + "(1)", "");
    EXPECT_EQ(f + "(2)", pel_utils::get_filename_for_copy(f));
    boost::filesystem::create_directory(tmp / "dir"); // directories count too
    EXPECT_EQ(tmp / "dir(1)", pel_utils::get_filename_for_copy(tmp / "dir"));
    EXPECT_THROW(pel_utils::get_filename_for_copy(""), std::logic_error);
}

TEST(PathUtils, FilenameForCopyGivesUpAfter65535) {
    temp_dir_t tmp;
    const std::string f = tmp / "x";
    write_text(f, "");
    for (int n = 1; n <= 65534; ++n)
        close(open((f + "(" + std::to_string(n) + ")").c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600));
    EXPECT_EQ(f + "(65535)", pel_utils::get_filename_for_copy(f));
    write_text(f + "(65535)", "");
    try {
        pel_utils::get_filename_for_copy(f);
        FAIL() << "no error after 65535 names";
    } catch (const std::logic_error& e) {
        EXPECT_STREQ("Cannot get filename for copy - too many similar files exists", e.what());
    }
}
