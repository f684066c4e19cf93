// The walk to a file's folder follows no link and takes no name that could
// lead elsewhere; what it opens is the folder that was there.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "fileact/folder_walk.h"
#include "fileact_fixture.h"

namespace {

using namespace fileact_test;

// Each row's path goes to walk_to_entry, and the row's word is compared with what refusal_of
// reports. Only the folders on the way are checked as real folders: "/f" passes although the test
// never makes it, while a missing folder earlier in the path ("/none/f") is refused.
TEST(FolderWalk, RefusesEveryPathThatIsNotAChainOfFolders) {
    temp_dir_t dir;
    const std::string top = dir.path();
    make_dir(top + "/a", 0, 0755);
    write_text(top + "/a/f", "x");
    // The link leads to a real folder, so the "link on the way" row is refused for being a link,
    // not for leading nowhere.
    ASSERT_EQ(0, ::symlink((top + "/a").c_str(), (top + "/link").c_str()));
    // A regular file, so "/plain/f" has a non-folder on the way.
    write_text(top + "/plain", "x");
    struct row_t {
        const char* name;
        std::string path;
        // "none" when the walk reaches the folder.
        std::string refusal;
    };
    const std::vector<row_t> table = {
        {"a plain path", top + "/a/f", "none"},
        {"a file at the top", "/f", "none"},
        {"relative", "a/f", "walk"},
        {"empty", "", "walk"},
        {"an empty name on the way", top + "//a/f", "walk"},
        {"a dot on the way", top + "/./a/f", "walk"},
        {"two dots on the way", top + "/a/../a/f", "walk"},
        {"ends in a slash", top + "/a/", "walk"},
        {"the last name two dots", top + "/a/..", "walk"},
        {"a link on the way", top + "/link/f", "walk"},
        {"a file on the way", top + "/plain/f", "walk"},
        {"a folder missing on the way", top + "/none/f", "walk"},
    };
    for (const row_t& row : table) {
        SCOPED_TRACE(row.name);
        // The row's name is attached to any failure inside this iteration.
        EXPECT_EQ(row.refusal, refusal_of([&] { fileact::walk_to_entry(row.path); }));
    }
}

// The entry keeps the folder it opened as a descriptor, so once the folder is renamed and a link
// to "b" takes its name, a lookup through that descriptor still finds the file first judged.
TEST(FolderWalk, OpensTheFolderThatWasThereWhateverIsPutAtItsNameAfter) {
    temp_dir_t dir;
    const std::string top = dir.path();
    make_dir(top + "/a", 0, 0755);
    make_dir(top + "/b", 0, 0755);
    write_text(top + "/a/f", "in a");
    write_text(top + "/b/f", "in b");
    const fileact::folder_entry_t entry = fileact::walk_to_entry(top + "/a/f");
    ASSERT_EQ(0, ::rename((top + "/a").c_str(), (top + "/a.old").c_str()));
    ASSERT_EQ(0, ::symlink((top + "/b").c_str(), (top + "/a").c_str()));
    struct stat st;
    // AT_SYMLINK_NOFOLLOW stats the entry itself, relative to the held folder descriptor rather
    // than to the path.
    ASSERT_EQ(0, ::fstatat(entry.folder.get(), entry.name.c_str(), &st, AT_SYMLINK_NOFOLLOW));
    EXPECT_EQ(identity(top + "/a.old/f").inode, st.st_ino);
    // The name "a" is now a link, so a fresh walk refuses it.
    EXPECT_EQ("walk", refusal_of([&] { fileact::walk_to_folder(top + "/a"); }));
    // Unlike walk_to_entry, which refuses "/a/", walk_to_folder accepts a trailing slash.
    EXPECT_EQ("none", refusal_of([&] { fileact::walk_to_folder(top + "/b/"); }));
}

} // namespace
