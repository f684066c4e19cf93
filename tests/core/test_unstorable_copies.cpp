// A copy kept because the Quarantine could not take it, still out of its
// reach at a start: root's copy of another user's file, which the person
// cannot read, with the Quarantine on another file system. The start's
// retry says why, in the words of the action's end, and where it stays.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app_child.h"
#include "base/folder_names.h"
#include "base/temp_dir.h"
#include "journaled.h"
#include "kept_copies_home.h"
#include "result_lists.h"

namespace {

using namespace app_test;
using kavex_test::names_in;
using pel_test::read_file;

const std::string content = kept_home_t::kept_content;
const time_t day = 24 * 60 * 60;

// Owns the copies root's program leaves for the person.
constexpr uid_t another_user = 4243;

} // namespace

// A file a move took out, and a backup, each root's copy of another user's
// file: that user's, and unreadable to the person. Both stay, and so does
// their record.
TEST(UnstorableCopies, AnotherUsersCopyForAQuarantineOnAnotherFileSystemIsToldWhyAtTheStart) {
    const struct {
        const char* name;
        bool backup;
        const char* head;
        const char* tail;
    } rows[] = {
        {"a_file_a_move_took_out", false, "cannot move file <path> - ", " - the file is left at "},
        {"a_backup", true, "cannot keep a backup of <path> - ", " - the copy is left at "},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        kept_home_t h;
        temp_dir_t other_disk("/dev/shm");
        ::chmod(other_disk.path().c_str(), 0755);
        const std::string real = other_disk.path() + "/quarantine";
        kavex_test::actions_fixture_t::make_dir(real, kavex_test::other_uid, 0700);
        ASSERT_EQ(0, ::symlink(real.c_str(), h.store().c_str()));
        const std::string original = h.docs() + "/report.doc";
        const std::string place = h.keep("Other0", "report.doc", row.backup, time(nullptr) - day);
        const std::string line = with_path(row.head, original) +
                                 "it is another user's file, which you cannot read, and the Quarantine is on "
                                 "another file system" +
                                 row.tail + place;
        EXPECT_TRUE(app_passes(
            h.home.path, {},
            [&] {
                ASSERT_TRUE(queue_drained());
                EXPECT_TRUE(journaled(pel::notify::errors, "Scanner", line))
                    << ::testing::PrintToString(journal_lines_naming(original));
            },
            as_the_person(h, [&] {
                ASSERT_EQ(0, ::chown(place.c_str(), another_user, another_user));
                ASSERT_EQ(0, ::chmod(place.c_str(), 0600));
            })));
        EXPECT_EQ(content, read_file(place));
        EXPECT_TRUE(names_in(real).empty()) << ::testing::PrintToString(names_in(real));
    }
}
