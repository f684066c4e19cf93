// What an earlier run of the file actions left in the per-user temporary
// folder goes at start: our scratch files only, regular files of our name
// pattern owned by the user that no record of an action still under way
// names, and the empty folders of moves cut off; a file moved out of its
// folder on its way to the Quarantine, the updater's folders, a link and
// another user's file stay.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/file_util.h"
#include "base/temp_dir.h"
#include "threats/left_scratch_files.h"

namespace {

std::vector<std::string> names_in(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(LeftScratchFiles, OnlyOurScratchFilesGo) {
    temp_dir_t home;
    const std::string tmp = home.path() + "/tmp";
    ASSERT_EQ(0, ::mkdir(tmp.c_str(), 0700));
    const std::string outside = home.path() + "/outside";
    write_text(outside, "kept");
    for (const char* name : {"kavex-pel.Ab12Cd", "kavex-pel.zzzzzz"})
        write_text(tmp + "/" + name, "a backup left over");
    // Named by the record of an action whose root command still runs.
    write_text(tmp + "/kavex-pel.Kept00", "a backup waiting");
    write_text(tmp + "/kavex-pel-moved.Ab12Cd", "the person's file");
    write_text(tmp + "/kavex-pel.Ab12C", "too short");
    write_text(tmp + "/kavex-pel.Ab12Cde", "too long");
    write_text(tmp + "/kavex-pel.Ab-2Cd", "not our letters");
    write_text(tmp + "/kavexd.bsy", "the daemon's");
    write_text(tmp + "/kavex-pel.other", "another user's");
    ASSERT_EQ(0, ::rename((tmp + "/kavex-pel.other").c_str(), (tmp + "/kavex-pel.Xy98Zw").c_str()));
    ASSERT_EQ(0, ::chown((tmp + "/kavex-pel.Xy98Zw").c_str(), 65534, 65534));
    ASSERT_EQ(0, ::symlink(outside.c_str(), (tmp + "/kavex-pel.Lnk000").c_str()));
    ASSERT_EQ(0, ::mkdir((tmp + "/kavex-pel.Dir000").c_str(), 0700));
    for (const char* dir : {"/updates", "/kvl"})
        ASSERT_EQ(0, ::mkdir((tmp + dir).c_str(), 0700));
    // The folders moves were cut off in: one empty, one holding the file,
    // one a root command still moves into.
    for (const char* dir : {"/kavex-pel-moved.Empty0", "/kavex-pel-moved.Full00", "/kavex-pel-moved.Kept00"})
        ASSERT_EQ(0, ::mkdir((tmp + dir).c_str(), 0700));
    write_text(tmp + "/kavex-pel-moved.Full00/threat.bin", "the person's file");

    EXPECT_EQ(3, pel_actions::remove_left_scratch_files(tmp, {"kavex-pel.Kept00", "kavex-pel-moved.Kept00"}));
    EXPECT_EQ((std::vector<std::string>{"kavex-pel-moved.Ab12Cd", "kavex-pel-moved.Full00", "kavex-pel-moved.Kept00",
                                        "kavex-pel.Ab-2Cd", "kavex-pel.Ab12C", "kavex-pel.Ab12Cde", "kavex-pel.Dir000",
                                        "kavex-pel.Kept00", "kavex-pel.Lnk000", "kavex-pel.Xy98Zw", "kavexd.bsy", "kvl",
                                        "updates"}),
              names_in(tmp));
    EXPECT_EQ("kept", read_text(outside));
    // A folder reached through a link is not listed.
    const std::string link = home.path() + "/tmp-link";
    ASSERT_EQ(0, ::symlink(tmp.c_str(), link.c_str()));
    write_text(tmp + "/kavex-pel.Ab12Cd", "a backup waiting");
    EXPECT_EQ(0, pel_actions::remove_left_scratch_files(link));
    EXPECT_TRUE(exists_lstat(tmp + "/kavex-pel.Ab12Cd"));
}

} // namespace
