// The temporary files a store cut short leaves beside the program's own
// files: exactly those go, in the folder itself, never through a link.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "base/file_aside.h"
#include "base/file_util.h"
#include "base/left_asides.h"
#include "temp_dir.h"

namespace {

// Only temporary files formed from these names are removed; other programs' files of the same form
// stay.
const std::vector<std::string> own = {".results", "kavex-pel.conf"};

} // namespace

TEST(LeftAsides, OnlyTheTemporaryFilesOfTheNamedFilesGo) {
    const temp_dir_t tmp;
    const std::string dir = tmp.path();
    const temp_dir_t elsewhere;
    // A file of the temporary form in another folder, used as the target of the link case; it must
    // survive.
    const std::string outside = elsewhere.path() + "/kept.tmp.abc123";
    std::ofstream(outside) << "not ours";
    ::mkdir((dir + "/sub").c_str(), 0700);

    // The cases fix the form: an own name, then .tmp., then exactly six letters or digits, as in
    // .results.tmp.Ab12Cd. Five or seven characters, a hyphen, a suffix, a prefix, a folder, a
    // link or a file in a subfolder all stay.
    const struct {
        const char* name;
        // 'f' a file, 'd' a folder, 'l' a link to `outside`.
        char kind;
        bool removed;
    } cases[] = {
        {".results.tmp.Ab12Cd", 'f', true},
        {"kavex-pel.conf.tmp.000000", 'f', true},
        {".results", 'f', false},
        {".results.tmp.", 'f', false},
        {".results.tmp.Ab12C", 'f', false},
        {".results.tmp.Ab12Cd7", 'f', false},
        {".results.tmp.Ab-2Cd", 'f', false},
        {".results.tmp.Ab12Cd.old", 'f', false},
        {"x.results.tmp.Ab12Cd", 'f', false},
        // Another program's file of the same form.
        {".warlin_stats.tmp.Ab12Cd", 'f', false},
        {"kavex-pel.conf.tmp.ZZZZZZ", 'd', false},
        {".results.tmp.Link00", 'l', false},
        {"sub/.results.tmp.Ab12Cd", 'f', false},
    };
    for (const auto& c : cases) {
        const std::string path = dir + "/" + c.name;
        if (c.kind == 'f')
            std::ofstream(path) << "half a store";
        else if (c.kind == 'd')
            ::mkdir(path.c_str(), 0700);
        else
            ASSERT_EQ(0, ::symlink(outside.c_str(), path.c_str()));
    }

    // Returns the bare names it removed, which are compared with the case names below.
    const std::vector<std::string> removed = pel_utils::remove_left_asides(dir, own);

    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // exists_lstat looks at the entry itself, so a link is judged as a link and not by its
        // target.
        EXPECT_EQ(c.removed, !exists_lstat(dir + "/" + c.name));
        const bool reported = std::find(removed.begin(), removed.end(), c.name) != removed.end();
        EXPECT_EQ(c.removed, reported);
    }
    EXPECT_TRUE(exists_lstat(outside));
}

TEST(LeftAsides, AFolderThatIsALinkIsNotLookedInto) {
    const temp_dir_t tmp;
    const std::string real = tmp.path() + "/real";
    ::mkdir(real.c_str(), 0700);
    std::ofstream(real + "/.results.tmp.Ab12Cd") << "half a store";
    const std::string link = tmp.path() + "/link";
    ASSERT_EQ(0, ::symlink(real.c_str(), link.c_str()));
    // A folder path that is itself a link gives nothing and removes nothing from the real folder.
    EXPECT_TRUE(pel_utils::remove_left_asides(link, own).empty());
    EXPECT_TRUE(exists_lstat(real + "/.results.tmp.Ab12Cd"));
    // A missing folder gives an empty list.
    EXPECT_TRUE(pel_utils::remove_left_asides(tmp.path() + "/missing", own).empty());
}

// The name the store really gives its temporary file is the one looked for.
TEST(LeftAsides, TheStoresOwnTemporaryNameIsRecognised) {
    const temp_dir_t tmp;
    const std::string file = tmp.path() + "/.results";
    // While aside lives, the folder holds a single entry: the temporary file made for .results.
    pel_utils::file_aside_t aside(file, "content", 0600);
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(tmp.path()))
        names.push_back(entry.path().filename().string());
    ASSERT_EQ(1u, names.size());
    EXPECT_TRUE(pel_utils::is_aside_name(names[0], ".results")) << names[0];
    // The match is tied to the given name, so the same file is not an aside of .sc_results.
    EXPECT_FALSE(pel_utils::is_aside_name(names[0], ".sc_results")) << names[0];
    // The store's real temporary name is found, removed and reported as the only name.
    EXPECT_EQ(names, pel_utils::remove_left_asides(tmp.path(), own));
}
