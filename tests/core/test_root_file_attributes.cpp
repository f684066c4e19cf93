// Cure, Delete and Quarantine in the running program, as an ordinary user in
// a group they share with a second user, on that second user's files in
// folders the person may write: of mode 0777, 1777 (as /tmp) and 0775 of
// the shared group. What is not the person's stays as it was: a cured file
// keeps its owner, group, mode and access control list, which the person
// could not give a new file, so root is asked; in the sticky folder root is
// asked for every action; a file root moves into the Quarantine becomes the
// that user's still with the Quarantine's mode. In a folder with a default access
// control list the cured file has the original's entries and no others.
// And a process of the person's that writes "done" into root's report and
// puts a second name of the file where root was to move it, between the
// question for root's password and root's command, makes nothing of it:
// the journal says what root really did.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app_child.h"
#include "shell_words.h"
#include "base/su_stand_ins.h"
#include "conf/pel_conf.h"
#include "result_lists.h"
#include "scanner/pel_scanner.h"
#include "user_engine_home.h"

namespace {

using namespace app_test;
using pel_test::read_file;

// Owns the folders and the files the person acts on.
constexpr uid_t second_user = 65533;
// A group of the person's and the second user's.
constexpr gid_t shared_group = 65532;
// A user the access control lists name.
constexpr uid_t list_reader = 4242;

const std::string content = "head KAVEX-TEST-INFECTED tail\n";
const std::string cured_content = "head  tail\n";

// "system.posix_acl_access" as the kernel keeps it: the owner's read and
// write, a named user's read, the group's read, a mask of read and write and
// others' read (mode 0664).
std::string list_naming(uid_t user) {
    std::string bytes;
    const auto put = [&bytes](uint32_t v, int n) {
        for (int i = 0; i < n; ++i)
            bytes += static_cast<char>((v >> (8 * i)) & 0xff);
    };
    put(2, 4);
    for (const auto& e : {std::vector<uint32_t>{0x01, 6, 0xffffffff},
                          {0x02, 4, user},
                          {0x04, 4, 0xffffffff},
                          {0x10, 6, 0xffffffff},
                          {0x20, 4, 0xffffffff}}) {
        put(e[0], 2);
        put(e[1], 2);
        put(e[2], 4);
    }
    return bytes;
}

std::string list_of(const std::string& path) {
    char buf[256];
    const ssize_t n = ::lgetxattr(path.c_str(), "system.posix_acl_access", buf, sizeof buf);
    return n < 0 ? "<none>" : std::string(buf, static_cast<std::size_t>(n));
}

// "uid:gid mode", the mode in octal, or "<gone>".
std::string owner_of(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0)
        return "<gone>";
    char mode[8];
    std::snprintf(mode, sizeof mode, "%o", static_cast<unsigned>(st.st_mode & 07777));
    return std::to_string(st.st_uid) + ":" + std::to_string(st.st_gid) + " " + mode;
}

// The entry of the home's Quarantine whose information file names the path;
// empty when there is none.
std::string stored_entry(const std::string& home, const std::string& path) {
    const std::string store = home + "/.kavex/quarantine";
    if (!std::filesystem::exists(store))
        return "";
    for (const auto& e : std::filesystem::directory_iterator(store)) {
        const std::string name = e.path().string();
        const std::string suffix = "__file_info";
        if (name.size() <= suffix.size() || name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
            continue;
        if (read_file(name).find("original_name = " + path + "\n") != std::string::npos)
            return name.substr(0, name.size() - suffix.size());
    }
    return "";
}

// Between the question and root's command, for a move of a file whose name
// holds "forged": a process of the person's writes "done" and the file's
// identity into the report, and puts a second name of the file where root
// was to move it.
void forge_before(const std::vector<std::string>& args) {
    const std::vector<std::string> words = file_act_words(args);
    // kavex-file-act move REPORT PATH DEV INO SIZE S NS BORN-S BORN-NS UID GID TO-FOLDER TO-NAME
    if (words.size() != 15 || words[1] != "move" || words[3].find("forged") == std::string::npos)
        return;
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (::setgid(kavex_test::other_uid) != 0 || ::setuid(kavex_test::other_uid) != 0)
            _exit(2);
        struct stat st;
        if (::lstat(words[3].c_str(), &st) != 0)
            _exit(1);
        const std::string done = "done " + std::to_string(st.st_dev) + " " + std::to_string(st.st_ino) + " " +
                                 std::to_string(st.st_size) + " " + std::to_string(st.st_mtim.tv_sec) + " " +
                                 std::to_string(st.st_mtim.tv_nsec) + "\n";
        const int fd = ::open(words[2].c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW, 0600);
        if (fd < 0 || ::write(fd, done.data(), done.size()) != static_cast<ssize_t>(done.size()))
            _exit(1);
        ::close(fd);
        _exit(::link(words[3].c_str(), (words[13] + "/" + words[14]).c_str()) == 0 ? 0 : 1);
    }
    ::waitpid(pid, nullptr, 0);
}

const char* const cure = "popup_menuitem_cure";
const char* const remove_item = "popup_menuitem_delete";
const char* const quarantine_item = "popup_menuitem_quarantine";

struct row_t {
    // Below the test's folder; also the row's name.
    std::string file;
    const char* item;
    // Root is asked.
    bool root;
    // The journal lines that name the path, after those of its arrival.
    std::vector<std::string> journal;
    // The path's content afterwards, "<gone>" when nothing is there.
    std::string after;
    // Owner, group and mode afterwards, as owner_of says them.
    std::string owner_after;
    // The access control list afterwards.
    std::string list_after;
    // In the Quarantine, its owner's with mode 0600.
    bool stored;
};

TEST(RootFileAttributes, WhatIsNotThePersonsStaysAsItWasAndRootsReportIsReadFromItsFile) {
    const std::string person = std::to_string(kavex_test::other_uid);
    const std::string second = std::to_string(second_user);
    const std::string shared = std::to_string(shared_group);
    const std::string list = list_naming(list_reader);
    const std::vector<row_t> table = {
        {"open/cured.bin", cure, true, {"<path> - cured"}, cured_content, second + ":" + second + " 664", list, false},
        {"open/removed.bin", remove_item, false, {"<path> - removed"}, "<gone>", "<gone>", "<none>", false},
        {"open/moved.bin", quarantine_item, true, {"<path> - moved to Quarantine"}, "<gone>", "<gone>", "<none>", true},
        {"sticky/cured.bin",
         cure,
         true,
         {"<path> - cured"},
         cured_content,
         second + ":" + second + " 664",
         list,
         false},
        {"sticky/removed.bin", remove_item, true, {"<path> - removed"}, "<gone>", "<gone>", "<none>", false},
        {"sticky/moved.bin",
         quarantine_item,
         true,
         {"<path> - moved to Quarantine"},
         "<gone>",
         "<gone>",
         "<none>",
         true},
        {"shared/cured.bin",
         cure,
         true,
         {"<path> - cured"},
         cured_content,
         second + ":" + shared + " 664",
         list,
         false},
        {"shared/removed.bin", remove_item, false, {"<path> - removed"}, "<gone>", "<gone>", "<none>", false},
        {"shared/moved.bin",
         quarantine_item,
         true,
         {"<path> - moved to Quarantine"},
         "<gone>",
         "<gone>",
         "<none>",
         true},
        {"listed/cured.bin",
         cure,
         true,
         {"<path> - cured"},
         cured_content,
         second + ":" + second + " 644",
         "<none>",
         false},
        {"others/forged.bin",
         quarantine_item,
         true,
         {"cannot move file <path> - the command run as root did not move it"},
         content,
         person + ":" + person + " 644",
         "<none>",
         false},
    };
    user_engine_home_t home({});
    const std::string top = home.top.path();
    const auto make_dir = kavex_test::actions_fixture_t::make_dir;
    const auto make_file = kavex_test::actions_fixture_t::make_file;
    make_dir(top + "/open", second_user, 0777);
    make_dir(top + "/sticky", 0, 01777);
    make_dir(top + "/shared", second_user, 0775);
    ASSERT_EQ(0, ::chown((top + "/shared").c_str(), second_user, shared_group));
    make_dir(top + "/listed", second_user, 0755);
    ASSERT_EQ(0, ::setxattr((top + "/listed").c_str(), "system.posix_acl_default", list.data(), list.size(), 0));
    make_dir(top + "/others", second_user, 0755);
    for (const row_t& row : table) {
        const std::string path = top + "/" + row.file;
        const bool persons = row.file.rfind("others/", 0) == 0;
        make_file(path, content, persons ? kavex_test::other_uid : second_user, 0644);
        // Only the list given here, none from a folder's default list.
        ::removexattr(path.c_str(), "system.posix_acl_access");
        ASSERT_EQ(0, ::chmod(path.c_str(), 0644));
        if (row.file.rfind("shared/", 0) == 0) {
            ASSERT_EQ(0, ::chown(path.c_str(), second_user, shared_group));
        }
        if (row.list_after != "<none>" || row.stored) {
            ASSERT_EQ(0, ::setxattr(path.c_str(), "system.posix_acl_access", list.data(), list.size(), 0));
        }
    }

    kavex_test::su_stand_ins_t front_ends({"xterm"});
    front_ends.put_before_system_path_for_any_user();
    front_ends.env().set("SU_STAND_IN_STATUS", "0");
    kavex_test::su_root_bridge_t root(0, forge_before);

    EXPECT_TRUE(app_passes(home.path, {}, [&] {
        ASSERT_TRUE(run_until([] { return pel::pel_scanner->enabled(); }));
        pel::pel_main()->conf()->QuarantineKeep = false;
        for (const row_t& row : table) {
            const std::string path = top + "/" + row.file;
            pel::pel_scanner->result_report(path, {path + " infected with Test.Kavex.Virus"}, false,
                                            pel::scanned_file_t{pel::file_identity_t::of(path)});
        }
        ASSERT_TRUE(queue_drained());
        give_to_user(home.path);
        const gid_t groups[] = {shared_group};
        ASSERT_EQ(0, ::setgroups(1, groups));
        ASSERT_EQ(0, ::setgid(kavex_test::other_uid));
        ASSERT_EQ(0, ::setuid(kavex_test::other_uid));
        setenv("SU_STAND_IN_ROOT", root.dir().c_str(), 1);

        for (const row_t& row : table) {
            SCOPED_TRACE(row.file);
            const std::string path = top + "/" + row.file;
            const std::size_t arrived = journal_lines_naming(path).size();
            ASSERT_TRUE(select_only(path)) << "no row " << path;
            gtk_menu_item_activate(GTK_MENU_ITEM(page(row.item)));
            if (row.root) {
                EXPECT_TRUE(run_until([] { return visible(widget("su_dialog")); })) << "root is not asked";
                if (visible(widget("su_dialog"))) {
                    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(widget("su_radiobutton")), TRUE);
                    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(widget("su_save_checkbutton")), FALSE);
                    gtk_button_clicked(GTK_BUTTON(widget("su_ok_button")));
                }
            }
            const auto said = [&] {
                const std::vector<std::string> all = journal_lines_naming(path);
                return std::vector<std::string>(
                    all.begin() + static_cast<std::ptrdiff_t>(std::min(arrived, all.size())), all.end());
            };
            EXPECT_TRUE(run_until([&] { return said().size() >= row.journal.size(); }));
            EXPECT_TRUE(run_until([&] { return action_of(list_rows("Results"), path) != "curing"; }));
            ASSERT_TRUE(queue_drained());
            EXPECT_FALSE(visible(widget("su_dialog")));
            std::vector<std::string> expected;
            for (const std::string& line : row.journal)
                expected.push_back(with_path(line, path));
            EXPECT_EQ(expected, said());
        }
    }));

    for (const row_t& row : table) {
        SCOPED_TRACE(row.file);
        const std::string path = top + "/" + row.file;
        EXPECT_EQ(row.after, exists_lstat(path) ? read_file(path) : "<gone>");
        EXPECT_EQ(row.owner_after, owner_of(path));
        EXPECT_EQ(row.list_after, list_of(path));
        const std::string stored = stored_entry(home.path, path);
        EXPECT_EQ(row.stored, !stored.empty());
        if (!stored.empty()) {
            // The other user's still, readable by them alone.
            EXPECT_EQ(content, read_file(stored));
            EXPECT_EQ(second + ":" + (row.file.rfind("shared/", 0) == 0 ? shared : second) + " 600", owner_of(stored));
        }
    }
}

} // namespace
