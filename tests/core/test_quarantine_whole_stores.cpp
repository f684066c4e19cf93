// Stores into the Quarantine in the running program as an ordinary user,
// cut off while the file is copied in (the program ended by the file-size
// limit in the middle of the copy, as a kill would end it): a Move to
// Quarantine and a Delete's backup into a Quarantine on another file system
// (a link to a bigger disk), a Move of a file with a second name on one file
// system, and the same Move not cut off; and each killed once the whole
// copy has its name, before the file left its place. At the next start
// there is one entry, whole, the file's own (nothing written through the
// other name changes it), with nothing left beside it, and a Restore puts
// the whole content back. And a stored file whose name ends like an
// information file's stays on the disk and listed across starts. Each run
// in a child process of its own (see app_child.h).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "app_child.h"
#include "base/component.h"
#include "base/fs.h"
#include "base/staged_cue.h"
#include "base/store_soon.h"
#include "conf/pel_conf.h"
#include "fileact/step_hook.h"
#include "journal/journal.h"
#include "journaled.h"
#include "private_mounts.h"
#include "quarantine/quarantine.h"
#include "result_lists.h"
#include "scanner/pel_scanner.h"
#include "tree_rows.h"
#include "user_engine_home.h"
#include "warlin_stand_in.h"
#include "windows/qu_free_space.h"

namespace {

using namespace app_test;
using pel_test::read_file;

// Several pieces of a copy, so that a cut one is short.
std::string big_content() {
    std::string text;
    for (int i = 0; text.size() < 256 * 1024; ++i)
        text += "line " + std::to_string(i) + " KAVEX-TEST-INFECTED\n";
    return text;
}

// Where the file-size limit ends the program: within the copy, past the
// small files an action writes (its record, the information file).
const rlim_t copy_limit = 96 * 1024;

enum class kind_t { move, remove };

struct row_t {
    const char* name;
    kind_t kind;
    // The Quarantine is a link to a folder on another file system.
    bool across;
    // The file has a second name beside it.
    bool linked;
    // The program is ended in the middle of the copy, or, with `end_at`,
    // killed at that step of the store.
    bool cut;
    const char* end_at = nullptr;
};

void PrintTo(const row_t& r, std::ostream* os) { *os << r.name; }

GtkWidget* quarantine_page(const char* name) { return pel::pel_main()->component("Quarantine")->get_widget(name); }

std::vector<std::string> listed() {
    pel::pel_main()->switch_component("Quarantine");
    return kavex_test::column_texts(gtk_tree_view_get_model(GTK_TREE_VIEW(quarantine_page("quarantine_treeview"))), 1);
}

void select_on_the_page(const std::string& name) {
    pel::pel_main()->switch_component("Quarantine");
    GtkTreeView* view = GTK_TREE_VIEW(quarantine_page("quarantine_treeview"));
    GtkTreeSelection* selection = gtk_tree_view_get_selection(view);
    gtk_tree_selection_unselect_all(selection);
    GtkTreeModel* model = gtk_tree_view_get_model(view);
    kavex_test::each_row(model, [&](GtkTreeIter* it) {
        if (kavex_test::cell_text(model, it, 1) == name)
            gtk_tree_selection_select_iter(selection, it);
    });
}

std::vector<std::string> names_in(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& path : fs::get_file_list(dir))
        names.push_back(path.substr(path.rfind('/') + 1));
    std::sort(names.begin(), names.end());
    return names;
}

// The entries of a store: (name, original path, state, content).
std::vector<std::string> entries_of(const std::string& store) {
    pel::quarantine_t q(store, static_cast<uint32_t>(-1), static_cast<uint32_t>(-1), static_cast<uint32_t>(-1));
    std::vector<std::string> out;
    for (const auto& f : q.get_file_list())
        out.push_back(f->current_path.substr(store.size() + 1) + " of " + f->status.original_name + " (" +
                      f->status.state + "), " + std::to_string(read_file(f->current_path).size()) + " bytes");
    return out;
}

bool same_file(const std::string& a, const std::string& b) {
    struct stat x, y;
    return ::lstat(a.c_str(), &x) == 0 && ::lstat(b.c_str(), &y) == 0 && x.st_dev == y.st_dev && x.st_ino == y.st_ino;
}

// From now on the process ends (SIGXFSZ) as soon as it writes a file past
// the limit, and leaves no core.
void limit_file_size() {
    const rlimit no_core = {0, 0};
    ::setrlimit(RLIMIT_CORE, &no_core);
    const rlimit limit = {copy_limit, copy_limit};
    ::setrlimit(RLIMIT_FSIZE, &limit);
}

class QuarantineWholeStores : public ::testing::TestWithParam<row_t> {};

TEST_P(QuarantineWholeStores, TheNextStartShowsOneWholeEntryThatRestoresWhole) {
    const row_t row = GetParam();
    const std::string content = big_content();
    user_engine_home_t home({});
    temp_dir_t other_disk("/dev/shm");
    const std::string store = home.kavex_dir() + "/quarantine";
    if (row.across) {
        ::chmod(other_disk.path().c_str(), 0755);
        const std::string real = other_disk / "quarantine";
        kavex_test::actions_fixture_t::make_dir(real, other_uid, 0700);
        ASSERT_EQ(0, ::symlink(real.c_str(), store.c_str()));
        struct stat a, b;
        ASSERT_EQ(0, ::stat(real.c_str(), &a));
        ASSERT_EQ(0, ::stat(home.path.c_str(), &b));
        ASSERT_NE(a.st_dev, b.st_dev) << "the Quarantine is on the home's file system";
    }
    const std::string folder = home.path + "/t";
    const std::string path = folder + "/threat.bin";
    const std::string alias = folder + "/threat-alias";
    kavex_test::actions_fixture_t::make_dir(folder, 0, 0755);
    kavex_test::actions_fixture_t::make_file(path, content, 0, 0644);
    // Times far from those of the test, so that a restored file given the
    // time of its restore shows it.
    const struct timespec old_times[2] = {{1000000000, 123456789}, {1100000000, 987654321}};
    ASSERT_EQ(0, ::utimensat(AT_FDCWD, path.c_str(), old_times, AT_SYMLINK_NOFOLLOW));
    if (row.linked) {
        ASSERT_EQ(0, ::link(path.c_str(), alias.c_str()));
    }
    // The other name keeps the file: the line says so.
    const std::string done = path + (row.kind == kind_t::move ? " - moved to Quarantine" : " - removed") +
                             (row.linked ? " - the same file is still at 1 other name" : "");

    const int first = run_app(home.path, {}, [&] {
        ASSERT_TRUE(run_until([] { return pel::pel_scanner->enabled(); }));
        pel::pel_main()->conf()->QuarantineKeep = true;
        pel::pel_scanner->result_report(path, {path + " infected with Test.Kavex.Virus"}, false,
                                        pel::scanned_file_t{pel::file_identity_t::of(path)});
        ASSERT_TRUE(queue_drained());
        ASSERT_TRUE(run_until([] { return pel::store_soon_t::all_stored(); }));
        give_to_user(home.path);
        ASSERT_EQ(0, setgid(other_uid));
        ASSERT_EQ(0, setuid(other_uid));
        set_qu_free_space(1 << 30, 1 << 30);
        if (row.end_at)
            setenv(pel::staged_cue_variable, (std::string(row.end_at) + " " + std::to_string(SIGKILL)).c_str(), 1);
        else if (row.cut && row.kind == kind_t::move)
            limit_file_size();
        // The backup is whole in the temporary folder before the limit
        // comes: it is its store that is cut.
        if (row.cut && !row.end_at && row.kind == kind_t::remove)
            fileact::set_step_hook([](const char* step) {
                if (std::string(step) == "backup made")
                    limit_file_size();
            });
        ASSERT_TRUE(select_only(path)) << "no row " << path;
        gtk_menu_item_activate(
            GTK_MENU_ITEM(page(row.kind == kind_t::move ? "popup_menuitem_quarantine" : "popup_menuitem_delete")));
        if (row.cut) {
            run_until([] { return false; });
            ADD_FAILURE() << "the program was not ended in the middle of the store";
            return;
        }
        ASSERT_TRUE(run_until([&] { return !journal_lines_naming(path).empty(); }));
        ASSERT_TRUE(queue_drained());
    });
    if (row.cut) {
        EXPECT_TRUE(WIFSIGNALED(first) && WTERMSIG(first) == (row.end_at ? SIGKILL : SIGXFSZ))
            << "wait status " << first;
    } else {
        EXPECT_TRUE(child_passed(first));
    }

    const std::string entry = store + "/threat.bin";
    EXPECT_TRUE(app_passes(
        home.path, {},
        [&] {
            ASSERT_TRUE(queue_drained());
            const std::vector<std::string> said = journal_lines_naming(path);
            EXPECT_EQ(1, std::count(said.begin(), said.end(), done)) << ::testing::PrintToString(said);
            const std::string state = row.kind == kind_t::remove ? "temp" : "";
            EXPECT_EQ(std::vector<std::string>{"threat.bin of " + path + " (" + state + "), " +
                                               std::to_string(content.size()) + " bytes"},
                      entries_of(store));
            EXPECT_TRUE(content == read_file(entry)) << entry << " is not whole";
            EXPECT_EQ((std::vector<std::string>{"threat.bin", "threat.bin__file_info"}), names_in(store));
            EXPECT_EQ(std::vector<std::string>{"threat.bin"}, listed());
            if (row.linked) {
                EXPECT_FALSE(same_file(entry, alias));
                std::ofstream(alias, std::ios::app) << "a line saved through the other name\n";
                EXPECT_TRUE(content == read_file(entry)) << "written through the other name";
            }
            // The times the store kept, as they are when the Restore begins
            // (the reads above may have changed the access time).
            struct stat kept, restored;
            ASSERT_EQ(0, ::lstat(entry.c_str(), &kept));
            select_on_the_page("threat.bin");
            gtk_menu_item_activate(GTK_MENU_ITEM(quarantine_page("restore_menuitem")));
            ASSERT_TRUE(journaled(pel::notify::info, "Pelmora", "threat.bin restored to " + path));
            EXPECT_TRUE(listed().empty());
            ASSERT_EQ(0, ::lstat(path.c_str(), &restored));
            EXPECT_EQ(kept.st_mtim.tv_sec, restored.st_mtim.tv_sec);
            EXPECT_EQ(kept.st_mtim.tv_nsec, restored.st_mtim.tv_nsec);
            EXPECT_EQ(kept.st_atim.tv_sec, restored.st_atim.tv_sec);
            EXPECT_EQ(kept.st_atim.tv_nsec, restored.st_atim.tv_nsec);
        },
        as_user_from_the_start(home)));
    EXPECT_TRUE(content == read_file(path)) << path << " is not restored whole";
    EXPECT_TRUE(names_in(store).empty()) << ::testing::PrintToString(names_in(store));
    const std::vector<std::string> left =
        row.linked ? std::vector<std::string>{"threat-alias", "threat.bin"} : std::vector<std::string>{"threat.bin"};
    EXPECT_EQ(left, names_in(folder));
    // Nothing of the action is left in the person's temporary folder.
    const std::string tmp = home.kavex_dir() + "/tmp";
    for (const std::string& name : names_in(tmp)) {
        EXPECT_NE("actions", name);
        EXPECT_NE(0u, name.rfind("kavex-pel", 0)) << tmp << "/" << name;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Rows, QuarantineWholeStores,
    ::testing::Values(row_t{"AcrossMoveCutMidCopy", kind_t::move, true, false, true},
                      row_t{"AcrossDeletesBackupCutMidCopy", kind_t::remove, true, false, true},
                      row_t{"LinkedMoveCutMidCopy", kind_t::move, false, true, true},
                      row_t{"LinkedMove", kind_t::move, false, true, false},
                      // Killed once the whole copy is named, before the file
                      // left its place: the store is finished, not made twice.
                      row_t{"AcrossMoveKilledOnceTheCopyIsNamed", kind_t::move, true, false, true, "copy_named"},
                      row_t{"AcrossDeletesBackupKilledOnceTheCopyIsNamed", kind_t::remove, true, false, true,
                            "copy_named"},
                      row_t{"LinkedMoveKilledOnceTheCopyIsNamed", kind_t::move, false, true, true, "copy_named"}),
    [](const ::testing::TestParamInfo<row_t>& info) { return std::string(info.param.name); });

// The mount of a small file system, taken away at the test's end, before
// the folder it is on goes.
struct small_mount_t {
    small_mount_t() = default;
    small_mount_t(const small_mount_t&) = delete;
    small_mount_t& operator=(const small_mount_t&) = delete;
    ~small_mount_t() {
        if (!at.empty())
            ::umount2(at.c_str(), MNT_DETACH);
    }
    std::string at;
};

struct full_row_t {
    const char* name;
    kind_t kind;
    // The line of the failed store, up to the Quarantine it names.
    const char* begins;
    // Where it says the file waits.
    const char* left;
};

void PrintTo(const full_row_t& r, std::ostream* os) { *os << r.name; }

class QuarantineFull : public ::testing::TestWithParam<full_row_t> {};

// A Move to Quarantine, and a Delete's backup, into a Quarantine on a small
// file system of its own (a link to it, as to a bigger disk) that has room
// for the information file but not for the file: the line of the failure
// names the Quarantine, which is full, not the home's temporary folder the
// file waits in; the file is where the line says, whole, and nothing is
// left in the Quarantine.
TEST_P(QuarantineFull, TheLineOfAStoreThatFailsNamesTheQuarantine) {
    const full_row_t row = GetParam();
    const std::string content = big_content();
    user_engine_home_t home({});
    temp_dir_t other_disk("/dev/shm");
    small_mount_t mount;
    bool in_user_namespace = false;
    if (!private_mounts(in_user_namespace) || in_user_namespace)
        GTEST_SKIP() << "only root may mount a file system for the ordinary user here";
    ::chmod(other_disk.path().c_str(), 0755);
    const std::string small = other_disk / "small";
    ASSERT_EQ(0, ::mkdir(small.c_str(), 0755));
    ASSERT_EQ(0, ::mount("tmpfs", small.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=64k,mode=0755"))
        << std::strerror(errno);
    mount.at = small;
    const std::string real = small + "/quarantine";
    kavex_test::actions_fixture_t::make_dir(real, other_uid, 0700);
    const std::string store = home.kavex_dir() + "/quarantine";
    ASSERT_EQ(0, ::symlink(real.c_str(), store.c_str()));
    const std::string folder = home.path + "/t";
    const std::string path = folder + "/threat.bin";
    kavex_test::actions_fixture_t::make_dir(folder, 0, 0755);
    kavex_test::actions_fixture_t::make_file(path, content, 0, 0644);
    const std::string begins = row.begins + path + " - " + store + ": No space left on device - " + row.left;

    EXPECT_TRUE(child_passed(run_app(home.path, {}, [&] {
        ASSERT_TRUE(run_until([] { return pel::pel_scanner->enabled(); }));
        pel::pel_main()->conf()->QuarantineKeep = true;
        pel::pel_scanner->result_report(path, {path + " infected with Test.Kavex.Virus"}, false,
                                        pel::scanned_file_t{pel::file_identity_t::of(path)});
        ASSERT_TRUE(queue_drained());
        ASSERT_TRUE(run_until([] { return pel::store_soon_t::all_stored(); }));
        give_to_user(home.path);
        ASSERT_EQ(0, setgid(other_uid));
        ASSERT_EQ(0, setuid(other_uid));
        set_qu_free_space(1 << 30, 1 << 30);
        ASSERT_TRUE(select_only(path)) << "no row " << path;
        gtk_menu_item_activate(
            GTK_MENU_ITEM(page(row.kind == kind_t::move ? "popup_menuitem_quarantine" : "popup_menuitem_delete")));
        const auto failed = [&] {
            for (const std::string& line : journal_lines_naming(path))
                if (line.rfind(begins, 0) == 0)
                    return line;
            return std::string();
        };
        ASSERT_TRUE(run_until([&] { return !failed().empty(); }))
            << ::testing::PrintToString(journal_lines_naming(path));
        ASSERT_TRUE(queue_drained());
        // Where it waits for the next start, as the line says.
        const std::string left = failed().substr(begins.size());
        EXPECT_TRUE(content == read_file(left)) << left << " does not hold the file";
        EXPECT_TRUE(names_in(real).empty()) << ::testing::PrintToString(names_in(real));
    })));
}

INSTANTIATE_TEST_SUITE_P(
    Rows, QuarantineFull,
    ::testing::Values(full_row_t{"Move", kind_t::move, "cannot move file ", "the file is left at "},
                      full_row_t{"DeletesBackup", kind_t::remove, "cannot keep a backup of ", "the copy is left at "}),
    [](const ::testing::TestParamInfo<full_row_t>& info) { return std::string(info.param.name); });

// The monitor stores the person's file `notes__file_info` as it is, with
// its information beside it: across two starts it stays, listed.
TEST(QuarantineStoredNames, AStoredFileNamedLikeAnInformationFileStaysListedAcrossStarts) {
    user_engine_home_t home({});
    const std::string store = home.kavex_dir() + "/quarantine";
    const std::string folder = home.path + "/t";
    const std::string path = folder + "/notes__file_info";
    ASSERT_EQ(0, ::mkdir(store.c_str(), 0700));
    ASSERT_EQ(0, ::mkdir(folder.c_str(), 0755));
    write_file(path, "shopping list\n");
    ASSERT_EQ("notes__file_info", warlin_test::send_command({"--quarantine", store, path, "EICAR-Test-File"}));
    for (int start = 1; start <= 2; ++start) {
        SCOPED_TRACE("start " + std::to_string(start));
        EXPECT_TRUE(app_passes(
            home.path, {},
            [&] {
                ASSERT_TRUE(queue_drained());
                EXPECT_EQ(std::vector<std::string>{"notes__file_info"}, listed());
            },
            as_user_from_the_start(home)));
        EXPECT_EQ("shopping list\n", read_file(store + "/notes__file_info"));
        EXPECT_EQ((std::vector<std::string>{"notes__file_info", "notes__file_info__file_info"}), names_in(store));
    }
}

} // namespace
