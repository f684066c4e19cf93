#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "base/disk_utils.h"
#include "base/env_guard.h"
#include "kavexdc/standin_daemon.h"
#include "mount_stand_in.h"
#include "scanner/path_lists.h"

typedef std::vector<std::string> paths_t;

namespace {

// Falls back to root when the uid has no passwd entry, so USER and the expected /var/mail path
// agree with each other.
std::string login_name() {
    const passwd* pw = ::getpwuid(::getuid());
    return pw ? pw->pw_name : "root";
}

} // namespace

TEST(PathLists, SystemBinaryDirsTakePathWithoutRepeats) {
    env_guard_t env;
    // The six fixed directories come first; PATH entries follow in order, skipping repeats, the
    // empty entry and /usr/bin/extra, which lies below /usr/bin.
    env.set("PATH", "/usr/bin:/opt/tool/bin::/usr/bin/extra:/usr/local");
    EXPECT_EQ((paths_t{"/bin", "/sbin", "/usr/bin", "/usr/sbin", "/opt/tool/bin", "/usr/local"}),
              pel::path_lists::system_binary_dirs());
    // An empty PATH adds /usr/local/bin and /usr/local/sbin after the fixed four.
    env.set("PATH", "");
    EXPECT_EQ((paths_t{"/bin", "/sbin", "/usr/bin", "/usr/sbin", "/usr/local/bin", "/usr/local/sbin"}),
              pel::path_lists::system_binary_dirs());
    env.unset("PATH");
    // With PATH unset, path_env_dirs gives nothing rather than failing.
    EXPECT_TRUE(pel::path_lists::path_env_dirs().empty());
}

// The predefined lists are made once per process, so one test looks at all
// of them on one crafted machine.
TEST(PathLists, PredefinedListsOnACraftedHome) {
    temp_dir_t home;
    // The pattern ".[!.]*" matches .bashrc and .x but not "..hidden", whose second character is a
    // dot, nor the unhidden "visible".
    for (const char* name : {".bashrc", "..hidden", "visible", ".x"})
        home.write(name, "");
    for (const char* dir :
         {".config", ".mozilla/firefox/abc.default/Cache", ".kde/share/apps/kmail/mail", "Mail", ".evolution/mail"})
        std::filesystem::create_directories(home.path() + "/" + dir);
    home.write("mbox", "");
    // One whole disk and its partition; only /dev/sdzy is expected in the disks list.
    const std::string table = home.write("partitions", "major minor #blocks name\n 8 32 100 sdzy\n 8 33 50 sdzy1\n");
    pel::disk_utils::get_disks(table);

    mount_stand_in_t mount(
        "/dev/sda1 on / type ext4 (rw)\n"
        "server:/srv on /net/srv type nfs (rw)\n"
        "/dev/sdb1 on /mnt/my data type ext4 (rw)\n");
    env_guard_t env;
    env.set("HOME", home.path());
    env.set("USER", login_name());
    const std::string path_before = std::getenv("PATH");
    // /usr/bin/deeper lies below /usr/bin and must be dropped, while /opt/kx/bin is expected as
    // the last binary directory.
    env.set("PATH", path_before + ":/usr/bin/deeper:/opt/kx/bin");
    const std::string h = home.path();

    using namespace pel::path_lists;
    // Repeated calls must give equal results.
    EXPECT_EQ(get_programfiles(), get_programfiles());
    EXPECT_EQ("Master boot records", get_disks()->name());
    EXPECT_EQ("Removable media", get_removable()->name());
    EXPECT_EQ("Remote disks", get_remote()->name());
    EXPECT_EQ("Local discs", get_local()->name());
    EXPECT_EQ("Full scan", get_full()->name());
    EXPECT_EQ("Full scan", get_full_for_livecd()->name());
    EXPECT_EQ("Program files", get_programfiles()->name());
    EXPECT_EQ("Temporary files", get_temporary()->name());
    EXPECT_EQ("Mail boxes", get_mails()->name());
    EXPECT_EQ("System executable files", get_binaries()->name());

    EXPECT_EQ(paths_t{"/dev/sdzy"}, get_disks()->list());
    EXPECT_EQ((paths_t{"/", "/mnt/my data"}), get_local()->list());
    EXPECT_EQ(paths_t{"/net/srv"}, get_remote()->list());
    EXPECT_EQ(paths_t{"/"}, get_full()->list());
    // The live-CD full scan lists /mnt/disk and the disks, whereas the plain full scan lists only
    // "/".
    EXPECT_EQ((paths_t{"/mnt/disk", "/dev/sdzy"}), get_full_for_livecd()->list());

    EXPECT_EQ(paths_t{h + "/.[!.]*"}, get_programfiles()->get_store());
    // Matches come back sorted, and directories count as well as files.
    EXPECT_EQ((paths_t{h + "/.bashrc", h + "/.config", h + "/.evolution", h + "/.kde", h + "/.mozilla", h + "/.x"}),
              get_programfiles()->list());

    EXPECT_EQ((paths_t{"/tmp", "/var/tmp", h + "/.mozilla/firefox/*/Cache"}), get_temporary()->get_store());
    // The crafted home lies in /tmp, so its cache gives way to /tmp.
    EXPECT_EQ("/tmp", get_temporary()->list().front());

    const paths_t mails = get_mails()->get_store();
    // Nine mail patterns are stored; only the first, second and last are pinned here.
    ASSERT_EQ(9u, mails.size());
    EXPECT_EQ("/var/mail/" + login_name(), mails[0]);
    EXPECT_EQ(h + "/*/share/apps/kmail/mail", mails[1]);
    EXPECT_EQ(h + "/mbox", mails[8]);
    paths_t found = get_mails()->list();
    // The /var/mail entry is dropped before comparing, as whether it exists depends on the host.
    found.erase(std::remove(found.begin(), found.end(), "/var/mail/" + login_name()), found.end());
    EXPECT_EQ((paths_t{h + "/.kde/share/apps/kmail/mail", h + "/.evolution/mail", h + "/Mail", h + "/mbox"}), found);

    const paths_t binaries = get_binaries()->list();
    // Six fixed directories plus /opt/kx/bin make the minimum of seven.
    ASSERT_GE(binaries.size(), 7u);
    EXPECT_EQ((paths_t{"/bin", "/sbin", "/usr/bin", "/usr/sbin", "/usr/local/bin", "/usr/local/sbin"}),
              paths_t(binaries.begin(), binaries.begin() + 6));
    EXPECT_EQ("/opt/kx/bin", binaries.back());
    EXPECT_EQ(binaries.end(), std::find(binaries.begin(), binaries.end(), "/usr/bin/deeper"));
}
