/*
 * Checks pel::disk_utils against partition tables written to temporary files, so no result depends
 * on the machine's own table. Each test builds a table_t and passes its path to get_disks, is_disk
 * or get_stored_disks. get_disks lists whole disks and loop devices in table order.
 * get_stored_disks hands back a list kept for the whole process, so the order of calls inside
 * StoredListIsReadOnlyWhileEmpty decides its outcome. get_size_of_disk reports failures as
 * pel_error_t, carrying both a message and an errno.
 */
#include <gtest/gtest.h>

#include <cerrno>

#include "base/disk_utils.h"
#include "base/pel_error.h"
#include "file_util.h"
#include "temp_dir.h"

namespace {

typedef std::vector<std::string> paths_t;

// Device names that exist on no machine, so the name rule decides; loop0
// is a disk for the listing whatever the machine has.
const char* const table_text =
    "major minor  #blocks  name\n"
    "\n"
    "   8        0  488386584 kxtsda\n"
    "   8        1     524288 kxtsda1\n"
    "   8       16 9876543210987 kxtsdb\n"
    "   7        0      10240 loop0\n"
    "   8       17  976762584 kxtsdb1\n";

// dir is declared before path, so it is constructed first and path's initializer may use it;
// swapping the two declarations would make path read an unconstructed dir.
struct table_t {
    explicit table_t(const std::string& text) : path(dir / "partitions") { write_text(path, text); }
    temp_dir_t dir;
    std::string path;
};

} // namespace

TEST(DiskUtils, ListsWholeDisksAndLoopDevicesInTableOrder) {
    table_t t(table_text);
    // kxtsda1 and kxtsdb1 are left out while loop0 is kept, and the result follows the table's
    // order rather than being sorted: kxtsdb1 comes after loop0 and is simply skipped.
    EXPECT_EQ((paths_t{"/dev/kxtsda", "/dev/kxtsdb", "/dev/loop0"}), pel::disk_utils::get_disks(t.path));
}

TEST(DiskUtils, MalformedTables) {
    // The 300-character name comes back cut to 90 characters, and the line that follows is still
    // read, so an overlong name neither fails the reading nor swallows the next row.
    const std::string long_line = "   8 0 1 " + std::string(300, 'n') + "\n";
    struct {
        std::string text;
        paths_t expected;
    } cases[] = {
        {"", {}},
        {"major minor  #blocks  name\n\n", {}},
        {"garbage\n1 2\n1 2 3\n  x y z w\n\x01\x02\x03\n", {}},
        {"8 0 12 kxtsdz", {"/dev/kxtsdz"}}, // no final newline
        {long_line + "8 32 5 kxtsdc\n", {"/dev/" + std::string(90, 'n'), "/dev/kxtsdc"}},
        {"-8 -1 -5 kxtsdd\n", {"/dev/kxtsdd"}},
    };
    for (const auto& c : cases) {
        table_t t(c.text);
        EXPECT_EQ(c.expected, pel::disk_utils::get_disks(t.path)) << c.text.substr(0, 40);
    }
}

TEST(DiskUtils, IsDisk) {
    table_t t(table_text);
    struct {
        std::string path;
        bool expected;
    } cases[] = {
        {"/dev/kxtsda", true},  {"/dev/kxtsdb", true}, {"/dev/kxtsda1", false},
        {"/dev/loop0", false},  // the loop rule of the listing does not apply
        {"/dev/kxtsdc", false}, // not in the table
        {"/dev/kxtsd", false},  {"kxtsda", false},     {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.expected, pel::disk_utils::is_disk(c.path, t.path)) << c.path;
    // A table that cannot be read answers false rather than throwing.
    EXPECT_FALSE(pel::disk_utils::is_disk("/dev/kxtsda", t.dir / "missing"));
}

TEST(DiskUtils, StoredListIsReadOnlyWhileEmpty) {
    table_t empty("major minor  #blocks  name\n");
    table_t first(table_text);
    table_t second("8 0 1 kxtother\n");
    // The kept list is shared by every test in the process; reading an empty table first sets it
    // to empty, so the steps below start from a known state.
    EXPECT_TRUE(pel::disk_utils::get_disks(empty.path).empty()); // a successful, empty reading
    const paths_t expected = {"/dev/kxtsda", "/dev/kxtsdb", "/dev/loop0"};
    // While the kept list is empty, get_stored_disks reads the given table and keeps what it
    // found; at the next line the list is no longer empty, so second.path is never read.
    EXPECT_EQ(expected, pel::disk_utils::get_stored_disks(first.path));
    EXPECT_EQ(expected, pel::disk_utils::get_stored_disks(second.path));
    // An unreadable table leaves the kept list as it was.
    EXPECT_TRUE(pel::disk_utils::get_disks(first.dir / "missing").empty());
    EXPECT_EQ(expected, pel::disk_utils::get_stored_disks(second.path));
    // A later successful reading replaces it.
    EXPECT_EQ(paths_t{"/dev/kxtother"}, pel::disk_utils::get_disks(second.path));
    EXPECT_EQ(paths_t{"/dev/kxtother"}, pel::disk_utils::get_stored_disks(first.path));
}

TEST(DiskUtils, SizeOfDiskFailures) {
    temp_dir_t tmp;
    struct {
        std::string device, text;
        int err;
    } cases[] = {
        {"/dev/kxt-missing", "Couldn't open /dev/kxt-missing", ENOENT},
        {tmp / "plain", "Couldn't get size of disk " + (tmp / "plain"), ENOTTY},
    };
    // The cases hold only path strings, so the file can be written after the array is built.
    write_text(tmp / "plain", "not a device");
    for (const auto& c : cases) {
        try {
            pel::disk_utils::get_size_of_disk(c.device);
            // ADD_FAILURE rather than FAIL, so one case that does not throw still lets the loop
            // check the rest.
            ADD_FAILURE() << "no error for " << c.device;
        } catch (const pel::pel_error_t& e) {
            EXPECT_EQ(c.text, e.str());
            EXPECT_EQ(c.err, e.error_number());
        }
    }
}
