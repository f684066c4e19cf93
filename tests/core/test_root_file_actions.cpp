// Remove, Quarantine and Cure in the running program, the program an
// ordinary user who reaches root through the su chooser and a terminal
// front end, and a second user owning folders: what is done, as root or as
// the person, is done only to the file that was judged. A clean document
// put at the path while root is asked, or between the scan that judged the
// file and the choice on its row, a folder on the way swapped for a
// link to root's folder, a link planted at every new name of the folder
// while a cure is written, and the person's own Delete or Move in the
// threat pop-up after the file changed: root's files stay as they were,
// the file at the path stays, and the journal says why nothing was done.
// A file the person reads only through an access control list is cured
// and keeps its list.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app_child.h"
#include "base/su_stand_ins.h"
#include "conf/pel_conf.h"
#include "quarantined.h"
#include "result_lists.h"
#include "scanner/pel_scanner.h"
#include "single_threaded.h"
#include "threat_popup.h"
#include "user_engine_home.h"

namespace {

using namespace app_test;
using pel_test::read_file;

// Owns the folders whose files the person asks root to act on.
constexpr uid_t second_user = 65533;

const std::string content = "head KAVEX-TEST-INFECTED tail\n";
const std::string cured_content = "head  tail\n";
const std::string clean = "a clean document\n";
const std::string roots_own = "root's own\n";

// A process of a folder's owner that turns every new ".kavex-pel." name in
// the folder into a link to `target` as soon as it appears.
class link_planter_t {
public:
    link_planter_t(uid_t owner, const std::string& folder, const std::string& target) {
        kavex_test::wait_until_single_threaded();
        pid_ = ::fork();
        if (pid_ == 0) {
            if (::setgid(owner) != 0 || ::setuid(owner) != 0)
                _exit(2);
            plant(folder, target);
        }
    }
    ~link_planter_t() {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    link_planter_t(const link_planter_t&) = delete;
    link_planter_t& operator=(const link_planter_t&) = delete;

private:
    [[noreturn]] static void plant(const std::string& folder, const std::string& target) {
        const int fd = ::inotify_init1(IN_CLOEXEC);
        if (fd < 0 || ::inotify_add_watch(fd, folder.c_str(), IN_CREATE | IN_MOVED_TO) < 0)
            _exit(1);
        alignas(inotify_event) char buf[4096];
        for (;;) {
            const ssize_t n = ::read(fd, buf, sizeof buf);
            if (n <= 0)
                _exit(1);
            for (const char* p = buf; p < buf + n;) {
                const auto* e = reinterpret_cast<const inotify_event*>(p);
                p += sizeof(inotify_event) + e->len;
                const std::string name = e->len ? e->name : "";
                if (name.rfind(".kavex-pel.", 0) != 0)
                    continue;
                const std::string at = folder + "/" + name;
                struct stat st;
                if (::lstat(at.c_str(), &st) != 0 || S_ISLNK(st.st_mode))
                    continue;
                ::unlink(at.c_str());
                if (::symlink(target.c_str(), at.c_str()) != 0)
                    continue;
            }
        }
    }
    pid_t pid_ = -1;
};

enum class start_t { scan_page, popup };

enum class meanwhile_t {
    nothing,
    // The folder's owner moves a clean document over the file.
    clean_document,
    // The folder's owner swaps the file's folder for a link to root's.
    folder_swapped,
    // A clean document is moved over the file after the scan judged it and
    // before the person chooses the action on its row.
    clean_document_before_the_choice,
};

struct row_t {
    const char* name;
    // Below the test's folder.
    std::string file;
    start_t start;
    // The scan page's menu item, or the pop-up's row.
    const char* item;
    int popup_row;
    // Root is asked (the person may not change the folder).
    bool root;
    // Done while root is asked, or while the pop-up asks.
    meanwhile_t meanwhile;
    // What the path holds afterwards.
    std::string after;
    // The journal lines that name the path, after those of its arrival.
    std::vector<std::string> journal;
    // Entries of the file in the Quarantine (backups are on): a backup goes
    // only while the judged file is at its path as it was. Root makes the
    // backup of what it removes as it removes it: where it refuses, there
    // is none.
    std::size_t stored;
    // The planted links make the outcome depend on who is first: either the
    // cure is refused, or it is done before any link is planted.
    bool or_cured;
};

const char* const cure = "popup_menuitem_cure";
const char* const remove_item = "popup_menuitem_delete";
const char* const quarantine_item = "popup_menuitem_quarantine";
const std::string changed = "the file changed since the threat was found in it";

std::string owner_mode(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0)
        return "<none>";
    return std::to_string(st.st_uid) + " " + std::to_string(st.st_mode & 07777);
}

std::string xattr_of(const std::string& path, const char* name) {
    char buf[256];
    const ssize_t n = ::lgetxattr(path.c_str(), name, buf, sizeof buf);
    return n < 0 ? "<none>" : std::string(buf, static_cast<std::size_t>(n));
}

// An access control list of the owner's read and write, the person's read
// and nothing for anyone else (see fileact_fixture.h for the layout).
std::string acl_for_person() {
    std::string bytes;
    const auto put = [&bytes](uint32_t v, int n) {
        for (int i = 0; i < n; ++i)
            bytes += static_cast<char>((v >> (8 * i)) & 0xff);
    };
    put(2, 4);
    for (const auto& e : {std::vector<uint32_t>{0x01, 6, 0xffffffff},
                          {0x02, 4, kavex_test::other_uid},
                          {0x04, 0, 0xffffffff},
                          {0x10, 4, 0xffffffff},
                          {0x20, 0, 0xffffffff}}) {
        put(e[0], 2);
        put(e[1], 2);
        put(e[2], 4);
    }
    return bytes;
}

TEST(RootFileActions, WhatIsDoneIsDoneOnlyToTheFileThatWasJudged) {
    const std::vector<row_t> table = {
        {"Delete as root, a clean document put at the path while root is asked",
         "others/deleted.bin",
         start_t::scan_page,
         remove_item,
         0,
         true,
         meanwhile_t::clean_document,
         clean,
         {"cannot remove <path> - " + changed},
         0,
         false},
        {"Quarantine as root, a clean document put at the path while root is asked",
         "others/moved.bin",
         start_t::scan_page,
         quarantine_item,
         0,
         true,
         meanwhile_t::clean_document,
         clean,
         {"cannot move file <path> - " + changed},
         0,
         false},
        {"an incurable file deleted as root, a clean document put at the path while root is asked",
         "others/INCURABLE.bin",
         start_t::scan_page,
         cure,
         0,
         true,
         meanwhile_t::clean_document,
         clean,
         {"cannot cure <path>", "cannot remove <path> - " + changed},
         0,
         false},
        {"Delete as root, its folder swapped for a link to root's folder while root is asked",
         "others/sub/swapped.bin",
         start_t::scan_page,
         remove_item,
         0,
         true,
         meanwhile_t::folder_swapped,
         roots_own,
         {"cannot remove <path> - a folder on its path is a link or no folder"},
         0,
         false},
        {"Cure as root, a link to root's file planted at every new name of the folder",
         "others/planted/planted.bin",
         start_t::scan_page,
         cure,
         0,
         true,
         meanwhile_t::nothing,
         content,
         {"cannot cure <path> - another program changed its folder meanwhile"},
         0,
         true},
        {"Cure as root of a file the person reads only through an access control list",
         "roots/acl.bin",
         start_t::scan_page,
         cure,
         0,
         true,
         meanwhile_t::nothing,
         cured_content,
         {"<path> - cured"},
         1,
         false},
        {"the person's own Delete in the pop-up, a clean document put at the path while it asks",
         "mine/popup-deleted.bin",
         start_t::popup,
         nullptr,
         2,
         false,
         meanwhile_t::clean_document,
         clean,
         {"cannot remove <path> - " + changed},
         0,
         false},
        {"the person's own Move in the pop-up, a clean document put at the path while it asks",
         "mine/popup-moved.bin",
         start_t::popup,
         nullptr,
         1,
         false,
         meanwhile_t::clean_document,
         clean,
         {"cannot move file <path> - " + changed},
         0,
         false},
        {"Delete as root, a clean document put at the path between the scan and the choice",
         "others/between-deleted.bin",
         start_t::scan_page,
         remove_item,
         0,
         true,
         meanwhile_t::clean_document_before_the_choice,
         clean,
         {"cannot remove <path> - " + changed},
         0,
         false},
        {"the person's own Quarantine on the scan page, a clean document put at the path between the scan and "
         "the choice",
         "mine/between-moved.bin",
         start_t::scan_page,
         quarantine_item,
         0,
         false,
         meanwhile_t::clean_document_before_the_choice,
         clean,
         {"cannot move file <path> - " + changed},
         0,
         false},
    };
    user_engine_home_t home({"IncurableFor = INCURABLE"});
    std::ofstream(home.kavex_dir() + "/kavex-warlin.conf", std::ios::app) << "InfectedFiles = report\n";
    const std::string top = home.top.path();
    const auto make_dir = kavex_test::actions_fixture_t::make_dir;
    const auto make_file = kavex_test::actions_fixture_t::make_file;
    make_dir(top + "/others", second_user, 0755);
    make_dir(top + "/others/sub", second_user, 0755);
    make_dir(top + "/others/planted", second_user, 0755);
    make_dir(top + "/roots", 0, 0755);
    make_dir(top + "/rootdir", 0, 0755);
    make_dir(top + "/mine", 0, 0755);
    // Root's files of the names a link may lead to.
    make_file(top + "/rootdir/swapped.bin", roots_own, 0, 0600);
    make_file(top + "/rootdir/secret", roots_own, 0, 0600);
    make_file(top + "/clean.txt", clean, 0, 0644);
    for (const row_t& row : table) {
        const std::string path = top + "/" + row.file;
        const bool others = row.file.rfind("others/", 0) == 0;
        make_file(path, content, others ? second_user : 0, row.file == "roots/acl.bin" ? 0600 : 0644);
    }
    const std::string acl = acl_for_person();
    ASSERT_EQ(0, ::setxattr((top + "/roots/acl.bin").c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0));
    const std::string acl_file_mode = owner_mode(top + "/roots/acl.bin");

    kavex_test::su_stand_ins_t front_ends({"xterm"});
    front_ends.put_before_system_path_for_any_user();
    front_ends.env().set("SU_STAND_IN_STATUS", "0");
    kavex_test::su_root_bridge_t root;
    kavex_test::su_root_bridge_t folders_owner(second_user);
    link_planter_t planter(second_user, top + "/others/planted", top + "/rootdir/secret");
    // How each row ended: "refused" or "cured", for the rows that may end
    // either way, written by the program's process.
    const std::string outcomes = top + "/outcomes";
    std::ofstream(outcomes).flush();
    ::chmod(outcomes.c_str(), 0666);

    EXPECT_TRUE(app_passes(home.path, {}, [&] {
        ASSERT_TRUE(run_until([] { return pel::pel_scanner->enabled(); }));
        pel::pel_conf_t& conf = *pel::pel_main()->conf();
        conf.QuarantineKeep = true;
        conf.ScannerIncurableFiles = "truncate";
        for (const row_t& row : table) {
            const std::string path = top + "/" + row.file;
            if (row.start == start_t::scan_page)
                pel::pel_scanner->result_report(path, {path + " infected with Test.Kavex.Virus"}, false,
                                                pel::scanned_file_t{pel::file_identity_t::of(path)});
        }
        ASSERT_TRUE(queue_drained());
        give_to_user(home.path);
        give_to_user(top + "/mine");
        ASSERT_EQ(0, setgid(kavex_test::other_uid));
        ASSERT_EQ(0, setuid(kavex_test::other_uid));
        setenv("SU_STAND_IN_ROOT", root.dir().c_str(), 1);

        for (const row_t& row : table) {
            SCOPED_TRACE(row.name);
            const std::string path = top + "/" + row.file;
            const auto meanwhile = [&] {
                const std::string dir = path.substr(0, path.rfind('/'));
                if (row.meanwhile == meanwhile_t::clean_document ||
                    row.meanwhile == meanwhile_t::clean_document_before_the_choice) {
                    if (row.root) {
                        ASSERT_EQ(0, folders_owner.run({"/bin/cp", top + "/clean.txt", path + ".new"}));
                        ASSERT_EQ(0, folders_owner.run({"/bin/mv", "-f", path + ".new", path}));
                    } else {
                        write_file(path + ".new", clean);
                        ASSERT_EQ(0, ::rename((path + ".new").c_str(), path.c_str()));
                    }
                } else if (row.meanwhile == meanwhile_t::folder_swapped) {
                    ASSERT_EQ(0, folders_owner.run({"/bin/mv", dir, dir + ".old"}));
                    ASSERT_EQ(0, folders_owner.run({"/bin/ln", "-s", top + "/rootdir", dir}));
                }
            };
            std::size_t arrived = journal_lines_naming(path).size();
            std::string shown;
            if (row.start == start_t::scan_page) {
                if (row.meanwhile == meanwhile_t::clean_document_before_the_choice)
                    meanwhile();
                ASSERT_TRUE(select_only(path)) << "no row " << path;
                gtk_menu_item_activate(GTK_MENU_ITEM(page(row.item)));
            } else {
                ASSERT_EQ("no reply", notify(path, "1"));
                ASSERT_TRUE(popup_for(path));
                ASSERT_TRUE(queue_drained());
                arrived = journal_lines_naming(path).size();
                shown = action_of(list_rows("Results"), path);
                meanwhile();
                answer(popup(), row.popup_row, false);
            }
            // A file found changed before anything is done (its backup is
            // copied from the judged file only) is refused without asking root.
            if (row.root && row.meanwhile != meanwhile_t::clean_document_before_the_choice) {
                ASSERT_TRUE(run_until([] { return visible(widget("su_dialog")); }));
                meanwhile();
                gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(widget("su_radiobutton")), TRUE);
                gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(widget("su_save_checkbutton")), FALSE);
                gtk_button_clicked(GTK_BUTTON(widget("su_ok_button")));
            }
            const auto said = [&] {
                const std::vector<std::string> all = journal_lines_naming(path);
                return std::vector<std::string>(
                    all.begin() + static_cast<std::ptrdiff_t>(std::min(arrived, all.size())), all.end());
            };
            ASSERT_TRUE(run_until([&] { return said().size() >= row.journal.size(); }));
            ASSERT_TRUE(run_until([&] { return action_of(list_rows("Results"), path) != "curing"; }));
            ASSERT_TRUE(queue_drained());
            EXPECT_FALSE(visible(widget("su_dialog")));
            std::vector<std::string> expected;
            for (const std::string& line : row.journal)
                expected.push_back(with_path(line, path));
            const bool cured = row.or_cured && said() == std::vector<std::string>{path + " - cured"};
            if (!cured) {
                EXPECT_EQ(expected, said());
            }
            std::ofstream(outcomes, std::ios::app) << (cured ? "cured" : "as expected") << "\n";
            // The row says what was done, and nothing when nothing was.
            EXPECT_EQ(row.after == cured_content || cured ? "cured" : shown, action_of(list_rows("Results"), path));
        }
    }));
    // Root's files as they were, whatever any row did.
    for (const char* file : {"/rootdir/swapped.bin", "/rootdir/secret"}) {
        EXPECT_EQ(roots_own, read_file(top + file)) << file;
        EXPECT_EQ("0 384", owner_mode(top + file)) << file;
    }
    const std::vector<std::string> ended = [&] {
        std::vector<std::string> lines;
        std::istringstream in(read_file(outcomes));
        for (std::string l; std::getline(in, l);)
            lines.push_back(l);
        return lines;
    }();
    ASSERT_EQ(table.size(), ended.size());
    const std::vector<std::string> stored = quarantined(home.path);
    for (std::size_t i = 0; i < table.size(); ++i) {
        const row_t& row = table[i];
        SCOPED_TRACE(row.name);
        const std::string path = top + "/" + row.file;
        const bool cured = ended[i] == "cured";
        EXPECT_EQ(cured ? cured_content : row.after, read_file(path));
        EXPECT_EQ(cured ? 1u : row.stored, static_cast<std::size_t>(std::count(stored.begin(), stored.end(), path)));
    }
    // The judged files root was not to touch stay as they were.
    EXPECT_EQ(content, read_file(top + "/others/sub.old/swapped.bin"));
    EXPECT_EQ(std::to_string(second_user) + " 420", owner_mode(top + "/others/sub.old/swapped.bin"));
    // The cured file keeps its owner, its mode and its list.
    EXPECT_EQ(acl_file_mode, owner_mode(top + "/roots/acl.bin"));
    EXPECT_EQ(acl, xattr_of(top + "/roots/acl.bin", "system.posix_acl_access"));
    // Nothing of ours is left in the person's temporary folder.
    for (const auto& e : std::filesystem::directory_iterator(home.kavex_dir() + "/tmp"))
        EXPECT_TRUE(e.is_directory()) << e.path();
}

} // namespace
