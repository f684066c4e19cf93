/*
 * Checks the fs:: helpers: permission checks, existence tests, finding what blocks a path,
 * creating, listing and removing folders, and copying and moving files. Every test works inside a
 * temp_dir_t that it creates itself. Failures surface as boost::system::system_error in the
 * generic category, and thrown_errno turns them into plain errno values. Permission tests run
 * their checks inside as_other_user and first open the temporary folder to others with chmod.
 * FsMoveAcross runs only where /dev/shm and the build tree are different file systems.
 */
#include "kavex_test_paths.h"
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <utility>

#include <boost/filesystem/operations.hpp>
#include <boost/system/system_error.hpp>

#include "as_other_user.h"
#include "base/fs.h"
#include "file_util.h"
#include "temp_dir.h"

namespace {

// The errno carried by the system error of f, 0 when nothing is thrown.
template <typename F>
int thrown_errno(F f, std::string* what = nullptr) {
    // Only system_error is caught; any other exception escapes and fails the test. The category
    // check is what makes value() comparable with errno constants such as ENOENT.
    try {
        f();
    } catch (const boost::system::system_error& e) {
        EXPECT_EQ(boost::system::generic_category(), e.code().category());
        if (what)
            *what = e.what();
        return e.code().value();
    }
    return 0;
}

} // namespace

TEST(FsTests, AccessCountsMissingFilesAsAccessible) {
    temp_dir_t tmp;
    const std::string open_file = tmp / "open";
    const std::string closed = tmp / "closed";
    write_text(open_file, "x");
    write_text(closed, "x");
    // Without search permission on tmp, every entry would be out of reach for the other user
    // whatever its own mode, and the checks below would test nothing.
    chmod(tmp.path().c_str(), 0755);
    chmod(open_file.c_str(), 0666);
    chmod(closed.c_str(), 0000);
    const std::string missing = tmp / "missing";
    EXPECT_TRUE(as_other_user([&] {
        // A missing file counts as allowed for both the read and the write check, while a
        // mode-0000 file is refused to the other user for both.
        return fs::access_read_to_file(missing) && fs::access_to_file(missing) && fs::access_read_to_file(open_file) &&
               fs::access_to_file(open_file) && !fs::access_read_to_file(closed) && !fs::access_to_file(closed);
    }));
}

TEST(FsTests, AccessToDirLooksAtTheDirectoryPart) {
    temp_dir_t tmp;
    boost::filesystem::create_directory(tmp / "ro");
    chmod(tmp.path().c_str(), 0755);
    chmod((tmp / "ro").c_str(), 0555);
    const std::string deep = tmp.path() + "/" + std::string(5000, 'n');
    EXPECT_TRUE(as_other_user([&] {
        // ro is 0555 and tmp is 0755, so the other user may write into neither folder, whereas
        // /tmp is open to all.
        return !fs::access_to_dir(tmp / "ro/file") && !fs::access_to_dir(tmp / "file") &&
               fs::access_to_dir("/tmp/anything");
    }));
    // The test process owns tmp, so a missing entry inside it is allowed.
    EXPECT_TRUE(fs::access_to_dir(tmp / "x"));
    EXPECT_TRUE(fs::access_to_dir(deep + "/")); // a name longer than any fixed buffer
    // Here the folder part is the 5000-character name, which does not exist, so the answer is
    // false.
    EXPECT_FALSE(fs::access_to_dir(deep + "/x"));
}

TEST(FsTests, AccessToDirCountsTheStickyBit) {
    // In a sticky folder the person may rename or remove only their own
    // entries, or any entry of a folder of theirs.
    const uid_t person = 65534, other = 4243;
    temp_dir_t tmp;
    chmod(tmp.path().c_str(), 0755);
    // Each folder holds "others", owned by other, and "mine", owned by person. Giving files and
    // folders to arbitrary uids needs the right to chown, so the EXPECT_EQ checks fail when the
    // test lacks it.
    const auto folder = [&](const std::string& name, uid_t owner, mode_t mode) {
        const std::string d = tmp / name;
        mkdir(d.c_str(), 0700);
        EXPECT_EQ(0, chown(d.c_str(), owner, owner));
        EXPECT_EQ(0, chmod(d.c_str(), mode));
        for (const auto& [file, file_owner] : {std::make_pair("others", other), std::make_pair("mine", person)}) {
            write_text(d + "/" + file, "x");
            EXPECT_EQ(0, chown((d + "/" + file).c_str(), file_owner, file_owner));
        }
        return d;
    };
    const std::string sticky = folder("sticky", 0, 01777);
    const std::string persons_sticky = folder("persons", person, 01777);
    const std::string open = folder("open", 0, 0777);
    EXPECT_TRUE(as_other_user([&] {
        return !fs::access_to_dir(sticky + "/others") && fs::access_to_dir(sticky + "/mine") &&
               fs::access_to_dir(sticky + "/missing") && fs::access_to_dir(persons_sticky + "/others") &&
               fs::access_to_dir(open + "/others");
    }));
    // Outside as_other_user the same entry is allowed, so the refusal above comes from who asks,
    // not from the path itself.
    EXPECT_TRUE(fs::access_to_dir(sticky + "/others"));
}

TEST(FsTests, FilesizeOnlyOfRegularFiles) {
    temp_dir_t tmp;
    write_text(tmp / "f", std::string(12345, 'a'));
    symlink((tmp / "f").c_str(), (tmp / "link").c_str());
    // Only a regular file has a size: a link to it, a folder and a missing path all give 0 rather
    // than an error.
    EXPECT_EQ(12345u, fs::filesize(tmp / "f"));
    EXPECT_EQ(0u, fs::filesize(tmp / "link"));
    EXPECT_EQ(0u, fs::filesize(tmp.path()));
    EXPECT_EQ(0u, fs::filesize(tmp / "missing"));
}

TEST(FsTests, ExistenceTests) {
    temp_dir_t tmp;
    write_text(tmp / "f", "x");
    boost::filesystem::create_directory(tmp / "d");
    symlink((tmp / "d").c_str(), (tmp / "dlink").c_str());
    symlink((tmp / "nowhere").c_str(), (tmp / "dangling").c_str());
    struct {
        std::string path;
        bool file, dir, file_or_link;
    } cases[] = {
        {tmp / "f", true, false, true},         {tmp / "d", false, true, true},
        {tmp / "dlink", false, true, true},     {tmp / "dangling", false, false, true},
        {tmp / "missing", false, false, false}, {tmp / "f/below", false, false, false},
    };
    for (const auto& c : cases) {
        // directory_exists follows links (dlink), file_or_link_exists counts even a dangling link,
        // and a path below a regular file is simply absent rather than an error.
        EXPECT_EQ(c.file, fs::file_exists(c.path)) << c.path;
        EXPECT_EQ(c.dir, fs::directory_exists(c.path)) << c.path;
        EXPECT_EQ(c.file_or_link, fs::file_or_link_exists(c.path)) << c.path;
    }
    std::string what;
    const std::string too_long = "/" + std::string(5000, 'x');
    // A name longer than the system's path limit is an error, not an answer, and the message
    // begins with the path followed by ": ".
    EXPECT_EQ(ENAMETOOLONG, thrown_errno([&] { fs::file_exists(too_long); }, &what));
    EXPECT_EQ(0u, what.find(too_long + ": "));
}

// What keeps the program from its own file or folder: the path itself when
// something of the other kind lies there, or the nearest parent that is not
// a folder.
TEST(FsTests, InTheWayNamesThePlaceThatBlocks) {
    temp_dir_t tmp;
    write_text(tmp / "f", "x");
    boost::filesystem::create_directory(tmp / "d");
    symlink((tmp / "d").c_str(), (tmp / "dlink").c_str());
    symlink((tmp / "f").c_str(), (tmp / "flink").c_str());
    symlink((tmp / "nowhere").c_str(), (tmp / "dangling").c_str());
    const struct {
        std::string path;
        bool folder;
        std::string blocker;
    } cases[] = {
        {tmp / "missing", false, ""},
        {tmp / "missing", true, ""},
        {tmp / "f", false, ""},
        {tmp / "d", true, ""},
        {tmp / "dlink", true, ""},
        {tmp / "d", false, tmp / "d"},
        {tmp / "f", true, tmp / "f"},
        // A file is opened without following a link.
        {tmp / "flink", false, tmp / "flink"},
        {tmp / "dangling", true, tmp / "dangling"},
        {tmp / "f/below", false, tmp / "f"},
        {tmp / "f/below/deeper", true, tmp / "f"},
        {tmp / "missing/below", false, ""},
        {tmp / "d/below", false, ""},
    };
    // A folder is found through a link (dlink gives no blocker); a missing parent blocks nothing,
    // only a parent that exists and is not a folder does.
    for (const auto& c : cases)
        EXPECT_EQ(c.blocker, fs::in_the_way(c.path, c.folder)) << c.path << (c.folder ? " (folder)" : " (file)");
}

TEST(FsDirs, CreateDir) {
    temp_dir_t tmp;
    // The second argument chooses whether missing parents are created: without it, a missing
    // parent gives ENOENT and a file in the way gives EEXIST, but an existing folder is not an
    // error.
    fs::create_dir(tmp / "one", false);
    fs::create_dir(tmp / "one", false); // existing: no error
    EXPECT_TRUE(fs::directory_exists(tmp / "one"));
    EXPECT_EQ(ENOENT, thrown_errno([&] { fs::create_dir(tmp / "a/b", false); }));
    write_text(tmp / "file", "x");
    EXPECT_EQ(EEXIST, thrown_errno([&] { fs::create_dir(tmp / "file", false); }));

    fs::create_dir(tmp / "a/b/c", true);
    EXPECT_TRUE(fs::directory_exists(tmp / "a/b/c"));
    fs::create_dir_recursive(tmp / "x/y/");
    EXPECT_TRUE(fs::directory_exists(tmp / "x/y"));
}

TEST(FsDirs, RecursiveCreateReportsOnStandardErrorOnly) {
    temp_dir_t tmp;
    write_text(tmp / "file", "x");
    ::testing::internal::CaptureStderr();
    // A file in the path throws nothing in recursive mode; each level that fails is written to
    // standard error as "create directory <path> - ...", and nothing is created.
    fs::create_dir(tmp / "file/sub/deeper", true);
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(std::string::npos, err.find("create directory " + (tmp / "file/sub") + " - ")) << err;
    EXPECT_NE(std::string::npos, err.find("create directory " + (tmp / "file/sub/deeper") + " - ")) << err;
    EXPECT_FALSE(exists_lstat(tmp / "file/sub"));
    // A relative path whose leading components are missing ends its ascent.
    ::testing::internal::CaptureStderr();
    fs::create_dir("", true);
    ::testing::internal::GetCapturedStderr();
}

TEST(FsDirs, GetFileListPutsDirectoriesFirst) {
    temp_dir_t tmp;
    write_text(tmp / "b.txt", "");
    write_text(tmp / "a.txt", "");
    boost::filesystem::create_directory(tmp / "zdir");
    boost::filesystem::create_directory(tmp / "mdir");
    symlink((tmp / "zdir").c_str(), (tmp / "cdirlink").c_str());
    symlink((tmp / "nowhere").c_str(), (tmp / "dangling").c_str());
    const std::vector<std::string> expected = {
        tmp / "cdirlink", tmp / "mdir", tmp / "zdir", tmp / "a.txt", tmp / "b.txt", tmp / "dangling",
    };
    // Folders come first, a link to a folder among them, then everything else, each group in name
    // order with full paths returned; the dangling link counts as a file. A trailing slash on the
    // folder gives the same paths.
    EXPECT_EQ(expected, fs::get_file_list(tmp.path()));
    EXPECT_EQ(expected, fs::get_file_list(tmp.path() + "/"));
    EXPECT_TRUE(fs::get_file_list(tmp / "mdir").empty());
    EXPECT_EQ(ENOENT, thrown_errno([&] { fs::get_file_list(tmp / "missing"); }));
    EXPECT_EQ(ENOTDIR, thrown_errno([&] { fs::get_file_list(tmp / "a.txt"); }));
}

TEST(FsDirs, RemoveTreesAndToleratesMissingPaths) {
    temp_dir_t tmp;
    fs::create_dir(tmp / "t/u/v", true);
    write_text(tmp / "t/u/v/f", "x");
    // remove deletes a whole tree, and the second call shows that a missing path is no error.
    fs::remove(tmp / "t");
    EXPECT_FALSE(exists_lstat(tmp / "t"));
    fs::remove(tmp / "t");
}

TEST(FsCopy, GetNewFilename) {
    // The base name is joined to the folder with a single slash, whether or not the folder ends in
    // one.
    EXPECT_EQ("/q/file.txt", fs::get_new_filename("/home/u/file.txt", "/q"));
    EXPECT_EQ("/q/file.txt", fs::get_new_filename("/home/u/file.txt", "/q/"));
    EXPECT_EQ("/q/file", fs::get_new_filename("file", "/q"));
}

TEST(FsCopy, CopiesContentAndMode) {
    temp_dir_t tmp;
    const std::string content(200000, 'k');
    write_text(tmp / "from", content);
    chmod((tmp / "from").c_str(), 0640);
    fs::copy_file(tmp / "from", tmp / "to");
    EXPECT_EQ(content, read_text(tmp / "to"));
    struct stat st;
    ASSERT_EQ(0, stat((tmp / "to").c_str(), &st));
    // The copy keeps the permission bits; the 07777 mask drops the file-type bits of st_mode
    // before comparing.
    EXPECT_EQ(0640u, st.st_mode & 07777);
    EXPECT_EQ(content, read_text(tmp / "from"));
}

TEST(FsCopy, NeverOverwrites) {
    temp_dir_t tmp;
    write_text(tmp / "from", "new");
    write_text(tmp / "to", "old");
    std::string what;
    EXPECT_EQ(EEXIST, thrown_errno([&] { fs::copy_file(tmp / "from", tmp / "to"); }, &what));
    // The message of the error begins with the source path, and the existing target keeps its
    // content.
    EXPECT_EQ(0u, what.find(tmp / "from"));
    EXPECT_EQ("old", read_text(tmp / "to"));
    // Not through a link either, dangling or not.
    symlink((tmp / "victim").c_str(), (tmp / "link").c_str());
    EXPECT_EQ(EEXIST, thrown_errno([&] { fs::copy_file(tmp / "from", tmp / "link"); }));
    // victim is never created, so the link was not followed to write through it.
    EXPECT_FALSE(exists_lstat(tmp / "victim"));
}

TEST(FsCopy, RefusesWhatIsNotARegularFile) {
    temp_dir_t tmp;
    boost::filesystem::create_directory(tmp / "d");
    EXPECT_EQ(EISDIR, thrown_errno([&] { fs::copy_file(tmp / "d", tmp / "to"); }));
    EXPECT_EQ(ENOENT, thrown_errno([&] { fs::copy_file(tmp / "missing", tmp / "to"); }));
    // Neither failure leaves a target behind.
    EXPECT_FALSE(exists_lstat(tmp / "to"));
}

TEST(FsMove, WithinOneFileSystemReplacesTheTarget) {
    temp_dir_t tmp;
    write_text(tmp / "from", "new");
    write_text(tmp / "to", "old");
    // Within one file system the target is replaced, and a second move finds no source and gives
    // ENOENT.
    fs::move_file(tmp / "from", tmp / "to");
    EXPECT_EQ("new", read_text(tmp / "to"));
    EXPECT_FALSE(exists_lstat(tmp / "from"));
    EXPECT_EQ(ENOENT, thrown_errno([&] { fs::move_file(tmp / "from", tmp / "to"); }));
}

TEST(FsMove, OntoItselfKeepsTheFile) {
    temp_dir_t tmp;
    write_text(tmp / "f", "keep");
    fs::move_file(tmp / "f", tmp / "f");
    // A move onto the same file, even when spelled through "./", leaves the content in place.
    fs::move_file(tmp / "f", tmp.path() + "/./f");
    EXPECT_EQ("keep", read_text(tmp / "f"));
}

class FsMoveAcross : public ::testing::Test {
protected:
    void SetUp() override {
        struct stat a, b;
        // Equal st_dev values mean one file system, where move_file would never take its copying
        // path, so the test is skipped rather than run.
        if (stat("/dev/shm", &a) != 0 || stat(KAVEX_TEST_BUILD_DIR, &b) != 0 || a.st_dev == b.st_dev)
            GTEST_SKIP() << "/dev/shm and the build tree are not two file systems here";
        // The folders are created only once the skip check has passed, and the unique_ptrs remove
        // them after each test.
        shm_dir_.reset(new temp_dir_t("/dev/shm"));
        build_dir_.reset(new temp_dir_t(KAVEX_TEST_BUILD_DIR));
        shm_ = shm_dir_->path();
        build_ = build_dir_->path();
    }
    std::unique_ptr<temp_dir_t> shm_dir_, build_dir_;
    std::string shm_, build_;
};

TEST_F(FsMoveAcross, CopiesAndRemovesTheSource) {
    write_text(shm_ + "/f", "payload");
    chmod((shm_ + "/f").c_str(), 0604);
    // Across file systems the file is copied with its mode, and then the source is removed.
    fs::move_file(shm_ + "/f", build_ + "/f");
    EXPECT_EQ("payload", read_text(build_ + "/f"));
    EXPECT_FALSE(exists_lstat(shm_ + "/f"));
    struct stat st;
    ASSERT_EQ(0, stat((build_ + "/f").c_str(), &st));
    EXPECT_EQ(0604u, st.st_mode & 07777);
}

TEST_F(FsMoveAcross, AnExistingTargetFailsAndKeepsBoth) {
    write_text(build_ + "/f", "payload");
    write_text(shm_ + "/f", "other");
    std::string what;
    // Unlike the move within one file system, an existing target is not replaced: the move fails
    // with EEXIST naming the source, and both files keep their content.
    EXPECT_EQ(EEXIST, thrown_errno([&] { fs::move_file(build_ + "/f", shm_ + "/f"); }, &what));
    EXPECT_EQ(0u, what.find(build_ + "/f"));
    EXPECT_EQ("payload", read_text(build_ + "/f"));
    EXPECT_EQ("other", read_text(shm_ + "/f"));
}
