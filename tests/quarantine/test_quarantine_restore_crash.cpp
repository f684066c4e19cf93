// A restore ended by SIGKILL at each of its steps, with and without a file
// to replace, to the store's own file system and to another one: once the
// next start has settled it, the file is at its place or in the store,
// never both and never neither, with the mode it had there, and nothing of
// the restore is left behind. A file that stayed in the store restores
// again. A file beside the target that the record does not name as the
// restore's own copy stays.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <ostream>
#include <string>
#include <vector>

#include <boost/optional.hpp>

#include "store_fixture.h"

namespace {

const std::string content = "infected";
const std::string users = "the user's";
const mode_t original_mode = 0751;

struct row_t {
    const char* step;
    bool replaces;
    bool other_fs;
    // Whether the restore had put the file at its place when it was killed.
    bool placed;
};

std::string name_of(const row_t& r) {
    return std::string(r.step) + (r.replaces ? ", replacing a file" : "") +
           (r.other_fs ? ", to another file system" : "");
}

std::vector<row_t> rows() {
    const struct {
        const char* step;
        bool placed;
        bool needs_replace;
        bool needs_other_fs;
    } steps[] = {
        {"restore_marked", false, false, false},        {"restore_mode_set", false, false, false},
        {"restore_copy_recorded", false, false, true},  {"restore_copied", false, false, true},
        {"restore_placed", true, false, false},         {"restore_old_dropped", true, true, false},
        {"restore_record_dropped", true, false, false},
    };
    std::vector<row_t> table;
    for (const bool other_fs : {false, true})
        for (const bool replaces : {false, true})
            for (const auto& s : steps)
                if ((!s.needs_replace || replaces) && (!s.needs_other_fs || other_fs))
                    table.push_back(row_t{s.step, replaces, other_fs, s.placed});
    return table;
}

void PrintTo(const row_t& r, std::ostream* os) { *os << name_of(r); }

// The names in a folder, sorted.
std::vector<std::string> names_in(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& path : fs::get_file_list(dir))
        names.push_back(path.substr(path.rfind('/') + 1));
    std::sort(names.begin(), names.end());
    return names;
}

// Restores the one entry of the store in a child that is killed at `step`;
// true when the kill came.
bool restore_killed_at(store_fixture_t& f, const std::string& target,
                       const boost::optional<pel::qu_entry_state_t>& agreed, const std::string& step) {
    const pid_t pid = fork();
    if (pid == 0) {
        f.store.set_step_hook([step](const char* name) {
            if (step == name)
                raise(SIGKILL);
        });
        try {
            auto list = f.store.get_file_list();
            if (list.size() != 1)
                _exit(2);
            list[0]->status.original_name = target;
            f.store.restore(*list[0], agreed, "restore");
        } catch (...) {
            _exit(3);
        }
        _exit(0);
    }
    int status = 0;
    return pid > 0 && waitpid(pid, &status, 0) == pid && WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

class QuarantineRestoreCrash : public ::testing::TestWithParam<row_t> {};

TEST_P(QuarantineRestoreCrash, TheNextStartLeavesTheFileAtOnePlaceAndNothingElse) {
    const row_t row = GetParam();
    store_fixture_t f;
    temp_dir_t shm("/dev/shm");
    const std::string folder = row.other_fs ? shm / "a" : f.tmp / "a";
    const std::string original = f.make_file("a/x.bin", content, original_mode);
    f.put(original);
    const std::string stored = f.dir + "/x.bin";
    const std::string target = folder + "/x.bin";
    fs::create_dir_recursive(folder);
    struct stat st_store, st_folder;
    ASSERT_EQ(0, stat(f.dir.c_str(), &st_store));
    ASSERT_EQ(0, stat(folder.c_str(), &st_folder));
    if (row.other_fs && st_store.st_dev == st_folder.st_dev)
        GTEST_SKIP() << "/dev/shm is on the file system of " << f.dir;
    boost::optional<pel::qu_entry_state_t> agreed;
    if (row.replaces) {
        write_text(target, users);
        agreed = pel::qu_entry_state_t::at(target);
    }

    ASSERT_TRUE(restore_killed_at(f, target, agreed, row.step));
    const auto settled = f.store.settle_restores();

    if (row.placed) {
        EXPECT_EQ(content, read_text(target));
        EXPECT_EQ(S_IFREG | original_mode, mode_of(target));
        EXPECT_EQ(std::vector<std::string>{"x.bin"}, names_in(folder));
        EXPECT_TRUE(names_in(f.dir).empty());
        // Told, so that the journal and the results say so.
        ASSERT_EQ(1u, settled.size());
        EXPECT_EQ(target, settled[0].file.current_path);
        EXPECT_EQ(stored, settled[0].file.status.quarantine_name);
        EXPECT_EQ("restore", settled[0].purpose);
        EXPECT_EQ(row.replaces, settled[0].replaced);
        return;
    }
    EXPECT_TRUE(settled.empty());
    EXPECT_EQ(content, read_text(stored));
    EXPECT_EQ(S_IFREG | 0600, mode_of(stored));
    EXPECT_EQ((std::vector<std::string>{"x.bin", "x.bin__file_info"}), names_in(f.dir));
    if (row.replaces) {
        EXPECT_EQ(users, read_text(target));
        EXPECT_EQ(std::vector<std::string>{"x.bin"}, names_in(folder));
    } else {
        EXPECT_TRUE(names_in(folder).empty());
    }
    auto list = f.store.get_file_list();
    ASSERT_EQ(1u, list.size());
    EXPECT_EQ(original, list[0]->status.original_name);

    // And it restores again.
    list[0]->status.original_name = target;
    EXPECT_EQ(row.replaces, f.store.restore(*list[0], agreed, "restore"));
    EXPECT_EQ(content, read_text(target));
    EXPECT_EQ(S_IFREG | original_mode, mode_of(target));
    EXPECT_TRUE(names_in(f.dir).empty());
    EXPECT_EQ(std::vector<std::string>{"x.bin"}, names_in(folder));
}

INSTANTIATE_TEST_SUITE_P(Steps, QuarantineRestoreCrash, ::testing::ValuesIn(rows()),
                         [](const ::testing::TestParamInfo<row_t>& info) {
                             std::string name = name_of(info.param);
                             std::replace_if(
                                 name.begin(), name.end(), [](char c) { return !std::isalnum(c); }, '_');
                             return name;
                         });

// What lies at the target is replaced only when it is what the person
// agreed to, as it was then, and nothing is replaced without an agreement:
// the restore fails and leaves both as they were.
TEST(QuarantineRestore, ReplacesOnlyWhatWasAgreedTo) {
    const struct {
        const char* name;
        bool agreed;
        bool moved_over;
        bool written_to;
    } cases[] = {
        {"no agreement, a file there", false, false, false},
        {"agreed, another file put there since", true, true, false},
        {"agreed, the same file written to since", true, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        store_fixture_t f;
        const std::string original = f.make_file("a/x.bin", content, original_mode);
        f.put(original);
        write_text(original, users);
        boost::optional<pel::qu_entry_state_t> agreed;
        if (c.agreed)
            agreed = pel::qu_entry_state_t::at(original);
        if (c.moved_over) {
            write_text(original + ".new", "a newer file");
            ASSERT_EQ(0, rename((original + ".new").c_str(), original.c_str()));
        }
        if (c.written_to)
            write_text(original, "the user's newer text");
        const std::string there = read_text(original);
        auto list = f.store.get_file_list();
        ASSERT_EQ(1u, list.size());
        EXPECT_THROW(f.store.restore(*list[0], agreed, "restore"), std::exception);
        EXPECT_EQ(there, read_text(original));
        EXPECT_EQ(std::vector<std::string>{"x.bin"}, names_in(f.tmp / "a"));
        EXPECT_EQ((std::vector<std::string>{"x.bin", "x.bin__file_info"}), names_in(f.dir));
        EXPECT_EQ(S_IFREG | 0600, mode_of(f.dir + "/x.bin"));
        EXPECT_TRUE(f.store.settle_restores().empty());
    }
}

// A record that names a file beside the target without the identity of a
// copy its restore made (an earlier version's record, cut while its copy
// was being made), or with the identity of another file, or under a name
// that is none of ours (a record anyone may write into the store): the
// file stays, the start says why, naming it, and the entry stays in the
// store as it was and restores again.
TEST(QuarantineRestore, AFileBesideTheTargetThatIsNotTheRestoresOwnCopyStaysAndIsTold) {
    enum class placed_t { none, itself, another };
    const struct {
        const char* name;
        const char* staging;
        placed_t placed;
    } cases[] = {
        {"a private name without an identity", ".kavex-pel.abcdefABCDEF", placed_t::none},
        {"a private name with another file's identity", ".kavex-pel.abcdefABCDEF", placed_t::another},
        {"a name of the person's without an identity", "notes.txt", placed_t::none},
        {"a name of the person's with its identity", "notes.txt", placed_t::itself},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        store_fixture_t f;
        const std::string original = f.make_file("a/x.bin", content, original_mode);
        f.put(original);
        const std::string stored = f.dir + "/x.bin";
        const std::string beside = f.make_file(std::string("a/") + c.staging, users);
        const std::string another = f.make_file("a/another.txt", "another file");
        auto list = f.store.get_file_list();
        ASSERT_EQ(1u, list.size());
        pel::qu_restore_record_t record;
        record.status = list[0]->status;
        record.purpose = "restore";
        record.stored = *pel::qu_entry_id_t::at(stored);
        record.stored_mode = S_IFREG | 0600;
        record.stored_uid = getuid();
        record.stored_gid = getgid();
        record.staging = c.staging;
        if (c.placed != placed_t::none)
            record.placed = pel::qu_entry_id_t::at(c.placed == placed_t::itself ? beside : another);
        write_text(pel::qu_restore_record_t::name_for(stored), record.text());

        std::vector<std::string> told;
        EXPECT_TRUE(f.store.settle_restores([&](const std::string& text) { told.push_back(text); }).empty());
        EXPECT_EQ(users, read_text(beside));
        ASSERT_EQ(1u, told.size());
        EXPECT_EQ("cannot settle the restore of " + stored + " - " + beside +
                      " - is no file the restore is known to have made - it is left as it is",
                  told[0]);
        EXPECT_EQ((std::vector<std::string>{"x.bin", "x.bin__file_info"}), names_in(f.dir));
        EXPECT_EQ(S_IFREG | 0600, mode_of(stored));

        list = f.store.get_file_list();
        ASSERT_EQ(1u, list.size());
        EXPECT_FALSE(f.store.restore(*list[0], boost::none, "restore"));
        EXPECT_EQ(content, read_text(original));
        EXPECT_EQ(users, read_text(beside));
        EXPECT_TRUE(names_in(f.dir).empty());
    }
}

// Another program's information file that happens to bear a record's name
// is no record: it stays, and so does its entry.
TEST(QuarantineRestore, AnInformationFileOfARecordsNameIsLeftAlone) {
    store_fixture_t f;
    f.put(f.make_file("a/x.bin__restoring", content));
    testing::internal::CaptureStderr();
    EXPECT_TRUE(f.store.settle_restores().empty());
    testing::internal::GetCapturedStderr();
    EXPECT_EQ((std::vector<std::string>{"x.bin__restoring", "x.bin__restoring__file_info"}), names_in(f.dir));
    EXPECT_EQ(1u, f.store.get_file_list().size());
}

} // namespace
