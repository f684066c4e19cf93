// A store into the Quarantine cut off while the file is copied in (across
// two file systems, or a file with other names on one), then the next
// start's sweep and the store made again from the name recorded: no cut
// copy is ever an entry, the file is stored once and whole, and a stored
// file with other names is a file of its own. And the sweep takes only what
// it knows for its own.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "base/path_utils.h"
#include "quarantine/qu_whole_copy.h"
#include "store_fixture.h"

namespace {

// Several pieces of a copy, so that a cut one is short.
std::string big_content() {
    std::string text;
    for (int i = 0; text.size() < 256 * 1024; ++i)
        text += "line " + std::to_string(i) + " KAVEX-TEST-INFECTED\n";
    return text;
}

// Where the file-size limit stops the copy: past the information file,
// within the copy.
const rlim_t copy_limit = 96 * 1024;

struct cut_row_t {
    const char* name;
    // The store's folder is a link to a folder on another file system.
    bool across;
    // The file has a second name beside it.
    bool linked;
    // A backup: the file is copied in and stays.
    bool backup;
    // Copies written to a private name, as where the file system makes no
    // unnamed file.
    bool private_part;
    // The step the store is killed at; none: the file-size limit ends it in
    // the middle of the copy, as a kill would.
    const char* step;
};

void PrintTo(const cut_row_t& r, std::ostream* os) { *os << r.name; }

struct whole_store_fixture_t : store_fixture_t {
    temp_dir_t other_disk{"/dev/shm"};
    const std::string content = big_content();
    std::string path;
    std::string alias;

    void lay_out(const cut_row_t& row) {
        if (row.across) {
            const std::string real = other_disk / "quarantine";
            EXPECT_EQ(0, mkdir(real.c_str(), 0700));
            EXPECT_EQ(0, symlink(real.c_str(), dir.c_str()));
        }
        path = make_file("a/x.bin", content);
        if (row.linked) {
            alias = tmp / "a/x-alias";
            EXPECT_EQ(0, link(path.c_str(), alias.c_str()));
        }
    }

    // The store, in a child that ends where the row says; returns the name
    // the store was given before it began ("" when it did not get so far).
    std::string store_and_end(const cut_row_t& row) {
        const std::string recorded = tmp / "recorded";
        const pid_t pid = fork();
        if (pid == 0) {
            pel::use_unnamed_copies(!row.private_part);
            if (row.step) {
                const std::string wanted = row.step;
                store.set_step_hook([wanted](const char* name) {
                    if (wanted == name)
                        raise(SIGKILL);
                });
            } else {
                const rlimit limit = {copy_limit, copy_limit};
                setrlimit(RLIMIT_FSIZE, &limit);
            }
            try {
                pel::qu_file_t file(path, false);
                if (row.backup)
                    file.status.state = "temp";
                store.to_quarantine(file, row.backup, [&](const std::string& target) { write_text(recorded, target); });
            } catch (...) {
                _exit(3);
            }
            _exit(0);
        }
        int status = 0;
        EXPECT_EQ(pid, waitpid(pid, &status, 0));
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == (row.step ? SIGKILL : SIGXFSZ))
            << "wait status " << status;
        return exists_lstat(recorded) ? read_text(recorded) : "";
    }

    std::vector<std::string> listed() {
        std::vector<std::string> names;
        for (const auto& entry : store.get_file_list())
            names.push_back(entry->current_path.substr(dir.size() + 1));
        return names;
    }
};

std::vector<std::string> names_of(const std::string& dir) {
    std::vector<std::string> names;
    for (const std::string& path : fs::get_file_list(dir))
        names.push_back(path.substr(dir.size() + 1));
    std::sort(names.begin(), names.end());
    return names;
}

class WholeStores : public ::testing::TestWithParam<cut_row_t> {};

TEST_P(WholeStores, ACutStoreLeavesNoEntryAndTheNextStartStoresTheFileOnceWhole) {
    const cut_row_t row = GetParam();
    whole_store_fixture_t f;
    f.lay_out(row);
    ASSERT_FALSE(::testing::Test::HasFailure());
    const std::string earlier = f.store_and_end(row);
    pel::use_unnamed_copies(!row.private_part);

    // Whatever is listed now is whole.
    for (const auto& entry : f.store.get_file_list())
        EXPECT_TRUE(f.content == read_text(entry->current_path)) << entry->current_path << " is listed cut";

    // The next start: the sweep, then the store made again from what the
    // record names.
    f.store.drop_orphan_info_files();
    if (row.backup || exists_lstat(f.path)) {
        pel::qu_file_t again(f.path, false);
        if (row.backup)
            again.status.state = "temp";
        f.store.to_quarantine(again, row.backup, {}, earlier);
    }
    pel::use_unnamed_copies(true);

    ASSERT_EQ(std::vector<std::string>{"x.bin"}, f.listed());
    EXPECT_EQ((std::vector<std::string>{"x.bin", "x.bin__file_info"}), names_of(f.dir));
    const std::string entry = f.dir + "/x.bin";
    EXPECT_TRUE(f.content == read_text(entry)) << entry << " is not whole";
    EXPECT_EQ(S_IFREG | 0600, mode_of(entry));
    EXPECT_EQ(row.backup, exists_lstat(f.path));
    if (row.linked) {
        struct stat stored, other;
        ASSERT_EQ(0, lstat(entry.c_str(), &stored));
        ASSERT_EQ(0, lstat(f.alias.c_str(), &other));
        EXPECT_FALSE(stored.st_dev == other.st_dev && stored.st_ino == other.st_ino);
        EXPECT_EQ(1u, stored.st_nlink);
        write_text(f.alias, "written through the other name");
        EXPECT_TRUE(f.content == read_text(entry)) << "written through the other name";
    }
    // And it restores whole.
    auto list = f.store.get_file_list();
    ASSERT_EQ(1u, list.size());
    list[0]->status.original_name = f.tmp / "restored";
    f.store.restore(*list[0]);
    EXPECT_TRUE(f.content == read_text(f.tmp / "restored")) << "not restored whole";
    EXPECT_TRUE(names_of(f.dir).empty()) << ::testing::PrintToString(names_of(f.dir));
}

INSTANTIATE_TEST_SUITE_P(
    Rows, WholeStores,
    ::testing::Values(cut_row_t{"AcrossMovedCutMidCopy", true, false, false, false, nullptr},
                      cut_row_t{"AcrossMovedKilledMidCopy", true, false, false, false, "copy_piece_written"},
                      cut_row_t{"AcrossMovedKilledOnceTheCopyIsNamed", true, false, false, false, "copy_named"},
                      cut_row_t{"AcrossBackupCutMidCopy", true, false, true, false, nullptr},
                      cut_row_t{"AcrossMovedCutMidCopyAtAPrivateName", true, false, false, true, nullptr},
                      cut_row_t{"AcrossMovedKilledOncePrivateCopyIsNamed", true, false, false, true, "copy_named"},
                      cut_row_t{"LinkedMovedCutMidCopy", false, true, false, false, nullptr},
                      cut_row_t{"LinkedMovedKilledOnceTheCopyIsNamed", false, true, false, false, "copy_named"},
                      cut_row_t{"LinkedAcrossMovedCutMidCopy", true, true, false, false, nullptr}),
    [](const ::testing::TestParamInfo<cut_row_t>& info) { return std::string(info.param.name); });

// A file with other names moved in whole: the entry is a file of its own,
// which nothing written through those names changes; the name moved goes.
TEST(WholeStoresLinked, AFileWithOtherNamesIsStoredAsACopyOfItsOwn) {
    for (const bool across : {false, true}) {
        SCOPED_TRACE(across ? "across" : "one file system");
        whole_store_fixture_t f;
        f.lay_out(cut_row_t{"", across, true, false, false, nullptr});
        pel::qu_file_t file(f.path, false);
        f.store.to_quarantine(file, false);
        EXPECT_FALSE(exists_lstat(f.path));
        struct stat alias;
        ASSERT_EQ(0, lstat(f.alias.c_str(), &alias));
        EXPECT_EQ(1u, alias.st_nlink);
        write_text(f.alias, "written through the other name");
        EXPECT_TRUE(f.content == read_text(f.dir + "/x.bin")) << "written through the other name";
    }
}

// A restore gives the file the times the store kept, whether it is a rename
// on one file system or a copy from a store on another one.
TEST(WholeStoresTimes, ARestoreKeepsTheTimesTheStoreKept) {
    for (const bool across : {false, true}) {
        SCOPED_TRACE(across ? "across" : "one file system");
        whole_store_fixture_t f;
        f.lay_out(cut_row_t{"", across, false, false, false, nullptr});
        const struct timespec old[2] = {{1000000000, 123456789}, {1100000000, 987654321}};
        ASSERT_EQ(0, utimensat(AT_FDCWD, f.path.c_str(), old, AT_SYMLINK_NOFOLLOW));
        pel::qu_file_t file(f.path, false);
        f.store.to_quarantine(file, false);
        struct stat kept, restored, home;
        ASSERT_EQ(0, lstat(file.current_path.c_str(), &kept));
        ASSERT_EQ(0, stat(f.tmp.path().c_str(), &home));
        EXPECT_EQ(!across, kept.st_dev == home.st_dev);
        EXPECT_EQ(old[1].tv_sec, kept.st_mtim.tv_sec);
        EXPECT_EQ(old[1].tv_nsec, kept.st_mtim.tv_nsec);
        // Restored into the fixture's folder.
        file.status.original_name = f.tmp / "restored";
        f.store.restore(file);
        ASSERT_EQ(0, lstat((f.tmp / "restored").c_str(), &restored));
        EXPECT_TRUE(f.content == read_text(f.tmp / "restored"));
        EXPECT_EQ(kept.st_mtim.tv_sec, restored.st_mtim.tv_sec);
        EXPECT_EQ(kept.st_mtim.tv_nsec, restored.st_mtim.tv_nsec);
        EXPECT_EQ(kept.st_atim.tv_sec, restored.st_atim.tv_sec);
        EXPECT_EQ(kept.st_atim.tv_nsec, restored.st_atim.tv_nsec);
    }
}

// A file written to while it is copied in is not stored: the copy would be
// of no version it ever had. It stays at its place, and nothing is listed.
TEST(WholeStoresLinked, AFileChangedWhileCopiedInIsNotStored) {
    whole_store_fixture_t f;
    f.lay_out(cut_row_t{"", true, false, false, false, nullptr});
    bool written = false;
    f.store.set_step_hook([&](const char* step) {
        if (std::string(step) == "copy_piece_written" && !written) {
            written = true;
            std::ofstream(f.path, std::ios::app) << "saved meanwhile\n";
        }
    });
    pel::qu_file_t file(f.path, false);
    EXPECT_ANY_THROW(f.store.to_quarantine(file, false));
    EXPECT_TRUE(f.content + "saved meanwhile\n" == read_text(f.path)) << "the file changed at its place";
    EXPECT_TRUE(f.listed().empty());
    EXPECT_TRUE(names_of(f.dir).empty()) << ::testing::PrintToString(names_of(f.dir));
}

// What the information file of the monitor's entry reads, as it writes it.
std::string monitors_info(const std::string& stored, const std::string& original) {
    return "time = 5\nquarantine_name = " + stored + "\noriginal_name = " + original +
           "\nmode = 33188\nuid = 0\ngid = 0\nvirus_list = EICAR\next_virus_list = EICAR:virus\nprocess = "
           "kavex-warlin\np_uid = 0\np_gid = 0\ntype = \nstate = \nreport = \n";
}

// What this program's reads.
std::string own_info(const std::string& stored, const std::string& original) {
    return "time = 5\nquarantine_name = " + stored + "\noriginal_name = " + original +
           "\nmode = 33188\nuid = 0\ngid = 0\nvirus_list = \next_virus_list = \nprocess = \np_uid = 0\np_gid = "
           "0\ntype = \nstate = \nreport = \n";
}

// The start's sweep and the listing, on a folder of names alike: what stays
// on the disk, and what is listed.
TEST(WholeStoresSweep, TakesOnlyWhatItKnowsForItsOwn) {
    const struct {
        const char* name;
        // Files laid out: name and content ("<own>"/"<monitor's>": an
        // information file of the entry whose name is the file's without
        // "__file_info").
        std::vector<std::pair<std::string, std::string>> files;
        std::vector<std::string> swept;
        std::vector<std::string> listed;
    } cases[] = {
        {"the person's file stored by the monitor under a name like an information file's",
         {{"notes__file_info", "shopping list\n"}, {"notes__file_info__file_info", "<monitor's>"}},
         {},
         {"notes__file_info"}},
        {"the same stored by this program",
         {{"notes__file_info", "shopping list\n"}, {"notes__file_info__file_info", "<own>"}},
         {},
         {"notes__file_info"}},
        {"a stored file that reads as this program's information, named by another",
         {{"x__file_info", "<own>"}, {"x__file_info__file_info", "<monitor's>"}},
         {},
         {"x__file_info"}},
        {"a lone file of such a name that reads as no information file", {{"y__file_info", "a = b\nc\n"}}, {}, {}},
        {"a lone file of such a name without a process line", {{"z__file_info", "time = 5\n"}}, {}, {}},
        {"this program's information without its file", {{"w.bin__file_info", "<own>"}}, {"w.bin__file_info"}, {}},
        {"this program's information naming another stored file",
         {{"v.bin__file_info", own_info("/q/other.bin", "/a/v.bin")}},
         {},
         {}},
        {"a copy of ours never named", {{".kavex-pel.a1b2c3d4e5f6", "cut"}}, {".kavex-pel.a1b2c3d4e5f6"}, {}},
        {"a stored file of such a name",
         {{".kavex-pel.a1b2c3d4e5f6", "kept"}, {".kavex-pel.a1b2c3d4e5f6__file_info", "<monitor's>"}},
         {},
         {".kavex-pel.a1b2c3d4e5f6"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        store_fixture_t f;
        ASSERT_EQ(0, mkdir(f.dir.c_str(), 0700));
        for (const auto& file : c.files) {
            const std::string path = f.dir + "/" + file.first;
            const std::string stored = path.substr(0, path.size() - std::string("__file_info").size());
            std::string text = file.second;
            if (text == "<own>")
                text = own_info(stored, "/a/" + pel_utils::base_name(stored));
            else if (text == "<monitor's>")
                text = monitors_info(stored, "/a/" + pel_utils::base_name(stored));
            write_text(path, text);
        }
        testing::internal::CaptureStderr();
        const std::vector<std::string> dropped = f.store.drop_orphan_info_files();
        std::vector<std::string> listed;
        for (const auto& entry : f.store.get_file_list())
            listed.push_back(entry->current_path.substr(f.dir.size() + 1));
        const std::string err = testing::internal::GetCapturedStderr();
        std::vector<std::string> swept;
        for (const std::string& path : dropped)
            swept.push_back(path.substr(f.dir.size() + 1));
        EXPECT_EQ(c.swept, swept);
        EXPECT_EQ(c.listed, listed);
        for (const auto& file : c.files) {
            const bool gone = std::find(c.swept.begin(), c.swept.end(), file.first) != c.swept.end();
            EXPECT_EQ(!gone, exists_lstat(f.dir + "/" + file.first)) << file.first;
        }
        // A stored file is read as what it is, not parsed for information.
        EXPECT_EQ(std::string::npos, err.find("EXCEPTION")) << err;
    }
}

// A stored file's information, read at each start, says where it came from.
TEST(WholeStoresSweep, AStoredFileNamedLikeAnInformationFileIsListedWithItsOwnInformation) {
    store_fixture_t f;
    ASSERT_EQ(0, mkdir(f.dir.c_str(), 0700));
    write_text(f.dir + "/notes__file_info", "shopping list\n");
    write_text(f.dir + "/notes__file_info__file_info",
               monitors_info(f.dir + "/notes__file_info", "/h/notes__file_info"));
    for (int start = 0; start < 2; ++start) {
        f.store.drop_orphan_info_files();
        const auto list = f.store.get_file_list();
        ASSERT_EQ(1u, list.size());
        EXPECT_EQ("/h/notes__file_info", list[0]->status.original_name);
        EXPECT_EQ("kavex-warlin", list[0]->status.process);
        EXPECT_EQ("shopping list\n", read_text(list[0]->current_path));
    }
}

} // namespace
