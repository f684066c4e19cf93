#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include <boost/archive/text_oarchive.hpp>

#include "base/capped_text_iarchive.h"
#include "base/disk_utils.h"
#include "kavexdc/standin_daemon.h"
#include "mount_stand_in.h"
#include "scanner/mount_points.h"
#include "scanner/path_list.h"

typedef std::vector<std::string> paths_t;

namespace {

// Two mount points hold a space, so splitting a line at blanks would cut them; tmpfs on /run is
// expected in neither the local nor the remote list.
const char* const mount_table =
    "/dev/sda1 on / type ext4 (rw,relatime)\n"
    "fileserver:/export/home on /net/home type nfs (rw)\n"
    "tmpfs on /run type tmpfs (rw)\n"
    "/dev/sdb2 on /media/My Stick type vfat (rw)\n"
    "//winbox/share on /mnt/win share type cifs (rw)\n"
    "/dev/sdc1 on /data type ext4 (rw)\n";

void make_dir(const std::string& path) { std::filesystem::create_directories(path); }

// Waits until the clock has passed `t`: the lists count whole seconds.
void wait_past(time_t t) {
    // As a fatal assertion inside a void helper, a timeout returns only from this function, so the
    // calling test goes on after the failure.
    ASSERT_TRUE(eventually([t] { return ::time(nullptr) > t; }));
}

} // namespace

// get_store is empty until list() refreshes the list; afterwards it holds the same remote mount
// points that list() returned.
TEST(PathList, ComputedMountListsFollowTheMountTable) {
    mount_stand_in_t mount(mount_table);
    pel::path_list_t local("local", pel::path_list_t::local_mounts);
    pel::path_list_t remote("remote", pel::path_list_t::remote_mounts);
    // Never refreshed: nothing yet.
    EXPECT_TRUE(remote.get_store().empty());
    EXPECT_EQ((paths_t{"/", "/media/My Stick", "/data"}), local.list());
    EXPECT_EQ((paths_t{"/net/home", "/mnt/win share"}), remote.list());
    EXPECT_EQ((paths_t{"/net/home", "/mnt/win share"}), remote.get_store());
    EXPECT_TRUE(remote.excludes().empty());
}

// Two hundred calls of list and excludes must not each read the mount table.
TEST(PathList, MountRunsAtMostOnceASecondPerList) {
    mount_stand_in_t mount(mount_table);
    pel::path_list_t remote("remote", pel::path_list_t::remote_mounts);
    const time_t first = ::time(nullptr);
    for (int i = 0; i < 200; ++i) {
        remote.list();
        remote.excludes();
    }
    const time_t last = ::time(nullptr);
    EXPECT_GE(mount.runs(), 1);
    // The bound is one run per second the loop touched: a loop starting at second 10 and ending at
    // second 11 allows two runs.
    EXPECT_LE(mount.runs(), last - first + 1);

    // A second later it runs again.
    const int before = mount.runs();
    // Passing the last second puts the next list() in a new second, so exactly one more run is
    // expected.
    wait_past(last);
    remote.list();
    EXPECT_EQ(before + 1, mount.runs());
}

TEST(PathList, FixedListNeverChanges) {
    mount_stand_in_t mount(mount_table);
    // The duplicate and the trailing slash are kept as given: a fixed list does not normalise and
    // never reads the mount table.
    const paths_t paths = {"/b", "/a/", "/a"};
    pel::path_list_t fixed("fixed", pel::path_list_t::fixed, paths.begin(), paths.end());
    EXPECT_EQ(paths, fixed.list());
    EXPECT_EQ(paths, fixed.get_store());
    EXPECT_EQ(0, mount.runs());
}

TEST(PathList, GlobListKeepsItsFirstMatchesOnly) {
    temp_dir_t dir;
    make_dir(dir.path() + "/one");
    make_dir(dir.path() + "/two");
    const paths_t patterns = {dir.path() + "/t*", dir.path() + "/*", dir.path() + "/none*"};
    pel::path_list_t list("glob", pel::path_list_t::glob, patterns.begin(), patterns.end());
    // The store keeps the patterns themselves; only list() expands them.
    EXPECT_EQ(patterns, list.get_store());
    // All matches go through one path selector: the second pattern's "two"
    // is there already, no pattern matching gives nothing.
    EXPECT_EQ((paths_t{dir.path() + "/two", dir.path() + "/one"}), list.list());
    const time_t refreshed = ::time(nullptr);

    make_dir(dir.path() + "/three");
    std::filesystem::remove(dir.path() + "/one");
    wait_past(refreshed);
    EXPECT_EQ((paths_t{dir.path() + "/two"}), list.list());
}

TEST(PathList, DiskListIsTheStoredDiskList) {
    temp_dir_t dir;
    // One whole disk of each naming style plus a partition of the second; the partition must not
    // be listed.
    const std::string table = dir.write("partitions",
                                        "major minor  #blocks  name\n\n"
                                        " 259  0  1000 nvmefake0n9x\n"
                                        "   8 16  1000 sdzz\n"
                                        "   8 17   500 sdzz1\n");
    // The disks list gives what this call stored, so it has to run before the list is made.
    pel::disk_utils::get_disks(table);
    pel::path_list_t disks("disks", pel::path_list_t::disks);
    EXPECT_EQ((paths_t{"/dev/nvmefake0n9x", "/dev/sdzz"}), disks.list());
}

TEST(PathList, RemovableMountPoints) {
    temp_dir_t dir;
    const std::string sys = dir.path() + "/sys/block";
    const std::string dev = dir.path() + "/dev";
    // Only sdb is flagged removable, has a readable flag and is mounted away from the root, so its
    // two partitions alone are expected; sda, sdd, sde, sdf and sdg each miss one of these.
    dir.write("sys/block/sda/removable", "0\n");
    dir.write("sys/block/sdb/removable", "1\n");
    dir.write("sys/block/sdd/removable", "1\n"); // no partition mounted
    dir.write("sys/block/sde/removable", "x\n"); // unreadable value
    dir.write("sys/block/sdf/removable", "1\n"); // mounted at "/"
    make_dir(sys + "/sdg");                      // no flag file at all
    // Device nodes under the test's dev let mount lines be matched to the block devices above.
    for (const char* node : {"sda", "sda1", "sdb", "sdb1", "sdb2", "sdd", "sde", "sde1", "sdf", "sdf1"})
        dir.write(std::string("dev/") + node, "");
    mount_stand_in_t mount("/dev/sda1 on /boot type ext4 (rw)\n" + dev + "/sdf1 on / type ext4 (rw)\n" + dev +
                           "/sdb1 on /media/usb one type vfat (rw)\n" + dev + "/sde1 on /media/other type vfat (rw)\n" +
                           "tmpfs on /run type tmpfs (rw)\n" + dev + "/sdb2 on /media/usb two type ext4 (rw)\n");
    // The result follows the mount table's order: "usb one" comes before "usb two".
    EXPECT_EQ((paths_t{"/media/usb one", "/media/usb two"}), pel::removable_mount_points(sys, dev));

    temp_dir_t empty;
    // A sys directory that does not exist gives an empty list, not an exception.
    EXPECT_TRUE(pel::removable_mount_points(empty.path() + "/none", dev).empty());
}

TEST(PathList, ArchiveKeepsNameTypeAndPaths) {
    // An empty path and paths with spaces must survive the text archive unchanged.
    const paths_t paths = {"/home/u/My Documents", "/tmp/a b", ""};
    pel::path_list_t list("Ma liste \xc3\xa9", pel::path_list_t::removable, paths.begin(), paths.end());
    std::ostringstream out;
    {
        boost::archive::text_oarchive oa(out);
        oa << list;
    }
    const std::string text = out.str();
    std::istringstream in(text);
    pel::path_list_t back;
    {
        // The text's own size is passed as the cap, so reading this archive must stay within it.
        pel::capped_text_iarchive_t ia(in, text.size());
        ia >> back;
    }
    EXPECT_EQ(list.name(), back.name());
    EXPECT_EQ(pel::path_list_t::removable, back.type());
    EXPECT_EQ(paths, back.get_store());
    // A list read back from an archive is expected to start with no excludes.
    EXPECT_TRUE(back.excludes().empty());
}

TEST(PathList, ArchiveWithAnUnknownTypeIsRefused) {
    const paths_t paths = {"/a"};
    pel::path_list_t list("x", pel::path_list_t::fixed, paths.begin(), paths.end());
    std::ostringstream out;
    {
        boost::archive::text_oarchive oa(out);
        oa << list;
    }
    std::string text = out.str();
    // The type is the last field.
    ASSERT_EQ('0', text[text.find_last_not_of(" \n")]);
    text[text.find_last_not_of(" \n")] = '9';
    std::istringstream in(text);
    pel::path_list_t back;
    pel::capped_text_iarchive_t ia(in, text.size());
    // Catching std::exception accepts any exception type derived from it, whether thrown by the
    // archive or by the list.
    EXPECT_THROW(ia >> back, std::exception);
}
