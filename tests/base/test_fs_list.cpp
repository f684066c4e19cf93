/*
 * Checks how mount output is split into local, special and remote groups, both by passing text
 * straight to parse_fs_list and by putting an executable script named mount first in PATH so that
 * get_fs_list and the path queries start it. mount_stand_in_t owns a temporary directory holding
 * that script, the text it prints and a file that gains one line per run, so tests can count how
 * often mount was started. Later tests make the script hang, take mount out of PATH, or nest
 * fs_list_scope_t objects to show when a reading is reused and when mount runs again.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <thread>

#include "base/fs_list.h"
#include "env_guard.h"
#include "file_util.h"
#include "hung_processes.h"
#include "temp_dir.h"

namespace {

// Mixes good lines with ones the parser must survive: a blank line, a line without " on " and "
// type ", a line whose type is cut off, mount points containing spaces, and a last line with no
// newline. The expected groups show that the type alone picks the group: /dev/sde1 of type tmpfs
// counts as special and /dev/sdd1 of type smbfs as remote.
const char* const mount_text =
    "/dev/sda1 on / type ext4 (rw,relatime,errors=remount-ro)\n"
    "proc on /proc type proc (rw,nosuid,nodev,noexec,relatime)\n"
    "\n"
    "fileserver:/export/home on /net/home type nfs (rw,vers=3,addr=10.0.0.1)\n"
    "//winbox/share on /mnt/win share type cifs (rw,username=u)\n"
    "tmpfs on /run type tmpfs (rw,nosuid,size=10%)\n"
    "/dev/sdb1 on /media/My Disk type vfat (rw,uid=1000)\n"
    "a line without the right words\n"
    "/dev/sdc on /mnt/x type\n"
    "/dev/sdd1 on /srv/data type smbfs (rw)\n"
    "overlay on /var/lib/overlay type overlay (rw)\n"
    "/dev/sde1 on /media/usb type tmpfs (rw)\n"
    "/dev/sdf1 on /last type xfs (rw)"; // no final newline

struct row_t {
    std::string device, mount_point, type;
};

std::vector<row_t> rows(const std::vector<pel_utils::fs_desc_t>& group) {
    std::vector<row_t> out;
    for (const auto& d : group)
        out.push_back({d.device, d.mount_point, d.type});
    return out;
}

bool operator==(const row_t& a, const row_t& b) {
    return a.device == b.device && a.mount_point == b.mount_point && a.type == b.type;
}

// Lets gtest print a row readably when an expectation fails.
void PrintTo(const row_t& r, std::ostream* os) {
    *os << "{" << r.device << " | " << r.mount_point << " | " << r.type << "}";
}

// A "mount" stand-in first in PATH that prints the given text and counts
// its runs.
class mount_stand_in_t {
public:
    // The script appends "run" to the runs file on each start and then becomes cat of the lines
    // file, so set_text changes what the next run prints without rewriting the script. The old
    // PATH stays after the directory, or a default when PATH is unset, so sh and cat are still
    // found.
    explicit mount_stand_in_t(const std::string& text) {
        write_text(dir_ / "lines", text);
        write_text(dir_ / "mount",
                   "#!/bin/sh\necho run >> '" + (dir_ / "runs") + "'\nexec cat '" + (dir_ / "lines") + "'\n");
        chmod((dir_ / "mount").c_str(), 0755);
        const char* path = std::getenv("PATH");
        env_.set("PATH", dir_.path() + ":" + (path ? path : "/usr/bin:/bin"));
    }

    void set_text(const std::string& text) { write_text(dir_ / "lines", text); }

    // From now on mount hangs for 20 seconds in a child of its own before it
    // prints its text; the file it returns gets both process ids.
    std::string hang() {
        const std::string hung = dir_ / "hung";
        // $$ is the shell and $! the backgrounded sleep; the text is printed only after wait, so a
        // bound shorter than the sleep sees no output.
        write_text(dir_ / "mount", "#!/bin/sh\nsleep 20 &\necho \"$$ $!\" > '" + hung + "'\nwait\nexec cat '" +
                                       (dir_ / "lines") + "'\n");
        return hung;
    }

    // A missing runs file gives zero because the first getline fails.
    int runs() const {
        std::ifstream in(dir_ / "runs");
        int n = 0;
        for (std::string line; std::getline(in, line);)
            ++n;
        return n;
    }

private:
    temp_dir_t dir_;
    env_guard_t env_;
};

} // namespace

// Lines dropped as malformed appear in no group, and each group keeps the input order of its
// lines.
TEST(FsList, ParseGroupsTheLines) {
    const pel_utils::fs_list_t list = pel_utils::parse_fs_list(mount_text);
    EXPECT_EQ((std::vector<row_t>{
                  {"/dev/sda1", "/", "ext4"},
                  {"/dev/sdb1", "/media/My Disk", "vfat"},
                  {"/dev/sdf1", "/last", "xfs"},
              }),
              rows(list.local));
    EXPECT_EQ((std::vector<row_t>{
                  {"proc", "/proc", "proc"},
                  {"tmpfs", "/run", "tmpfs"},
                  {"overlay", "/var/lib/overlay", "overlay"},
                  {"/dev/sde1", "/media/usb", "tmpfs"},
              }),
              rows(list.special));
    EXPECT_EQ((std::vector<row_t>{
                  {"fileserver:/export/home", "/net/home", "nfs"},
                  {"//winbox/share", "/mnt/win share", "cifs"},
                  {"/dev/sdd1", "/srv/data", "smbfs"},
              }),
              rows(list.remote));
}

// None of these texts holds a complete "<device> on <dir> type <type>" line; the last is 20000
// characters of repeated keywords with no newline.
TEST(FsList, MalformedOutputGivesEmptyGroups) {
    std::string tangled;
    for (int i = 0; i < 2000; ++i)
        tangled += " on on typ";
    for (const std::string& text : {std::string(), std::string("\n\n\n"), std::string("garbage\n\x01\x02 on\n"),
                                    std::string(100000, 'x'), tangled}) {
        const pel_utils::fs_list_t list = pel_utils::parse_fs_list(text);
        EXPECT_TRUE(list.local.empty() && list.special.empty() && list.remote.empty());
    }
}

TEST(FsList, RunsMountFromPath) {
    mount_stand_in_t stand_in(mount_text);
    const pel_utils::fs_list_t list = pel_utils::get_fs_list();
    EXPECT_EQ(3u, list.local.size());
    EXPECT_EQ(4u, list.special.size());
    EXPECT_EQ((std::vector<std::string>{"/net/home", "/mnt/win share", "/srv/data"}), pel_utils::get_remote_paths());
}

// A mount that does not answer is stopped at its bound, with what it
// started, and no file system is known.
TEST(FsList, AMountThatHangsIsStoppedAndGivesNothing) {
    mount_stand_in_t stand_in(mount_text);
    const std::string hung = stand_in.hang();
    env_guard_t env;
    // Declared after stand_in, so this guard is destroyed first.
    env.set("KAVEX_TEST_LOCAL_PROGRAM_BOUND_MS", "1000");
    const pel_utils::fs_list_t list = pel_utils::get_fs_list();
    EXPECT_TRUE(list.local.empty() && list.special.empty() && list.remote.empty());
    // The bound must stop both the shell and its sleep, not only the shell; kill_hung cleans up if
    // either is left.
    const std::vector<pid_t> pids = kavex_test::hung_pids(hung);
    EXPECT_EQ(2u, pids.size());
    EXPECT_TRUE(kavex_test::all_gone(pids)) << "mount outlived its bound";
    kavex_test::kill_hung(hung);
}

// "/net/homework" only shares a prefix with "/net/home" and is left out, a trailing slash still
// matches, and "/media/usb/x" lies on a special mount. Kept paths stay in input order and
// spelling.
TEST(FsList, SelectedRemotePaths) {
    mount_stand_in_t stand_in(mount_text);
    const std::vector<std::string> paths = {
        "/home/u/doc", "/mnt/win share/report.doc", "/net/home", "/net/homework", "/srv/data/", "/media/usb/x",
    };
    EXPECT_EQ((std::vector<std::string>{"/mnt/win share/report.doc", "/net/home", "/srv/data/"}),
              pel_utils::get_selected_remote_paths(paths));
}

TEST(FsList, NoMountProgramGivesEmptyGroups) {
    temp_dir_t empty;
    env_guard_t env;
    env.set("PATH", empty.path());
    const pel_utils::fs_list_t list = pel_utils::get_fs_list();
    EXPECT_TRUE(list.local.empty() && list.special.empty() && list.remote.empty());
    EXPECT_TRUE(pel_utils::get_selected_remote_paths({"/a"}).empty());
}

// The outer scope reads at the first query and keeps that table, so the inner scope and later
// reads in this thread reuse it even after set_text: runs stays 1. The other thread starts mount
// itself (runs 2) and sees the one-line text. After the scope each of the last two queries starts
// mount, giving 4.
TEST(FsList, AScopeRunsMountOnceForAllItsReadings) {
    mount_stand_in_t stand_in(mount_text);
    {
        const pel_utils::fs_list_scope_t scope;
        EXPECT_EQ(0, stand_in.runs()) << "read at the first need, not before";
        EXPECT_EQ(3u, pel_utils::get_fs_list().local.size());
        stand_in.set_text("/dev/sdz1 on /other type ext4 (rw)\n");
        {
            const pel_utils::fs_list_scope_t inner;
            EXPECT_EQ((std::vector<std::string>{"/net/home", "/mnt/win share", "/srv/data"}),
                      pel_utils::get_remote_paths());
            EXPECT_EQ(std::vector<std::string>{"/net/home/x"}, pel_utils::get_selected_remote_paths({"/net/home/x"}));
        }
        EXPECT_EQ(3u, pel_utils::get_fs_list().local.size());
        EXPECT_EQ(1, stand_in.runs());
        // Another thread is no part of the scope.
        std::thread([] { EXPECT_EQ(1u, pel_utils::get_fs_list().local.size()); }).join();
        EXPECT_EQ(2, stand_in.runs());
    }
    // Without a scope every reading runs it and sees the table as it is.
    EXPECT_EQ("/other", pel_utils::get_fs_list().local.at(0).mount_point);
    EXPECT_TRUE(pel_utils::get_remote_paths().empty());
    EXPECT_EQ(4, stand_in.runs());
}
