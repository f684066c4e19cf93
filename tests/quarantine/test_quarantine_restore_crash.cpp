// A restore ended by SIGKILL at each of its steps, with and without a file
// to replace, to the store's own file system and to another one: once the
// next start has settled it, the file is at its place or in the store,
// never both and never neither, with the mode it had there, and nothing of
// the restore is left behind. A file that stayed in the store restores
// again. A file beside the target that the record does not name as the
// restore's own copy stays. What the person's side put at the target, at
// the copy's name or elsewhere after the cut, under a new inode number or
// under the very one a file of the restore freed, is never taken for the
// restore's: it stays as it is, and so does the entry where its file is
// still in the store. A record of an earlier version, which names the
// files by inode number alone, has nothing done at all.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <functional>
#include <map>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include <boost/optional.hpp>

#include "base/path_utils.h"
#include "fileact/file_identity.h"
#include "fileact/private_name.h"
#include "quarantine/restore_record.h"
#include "store_fixture.h"

namespace {

// Two pieces of the copy a restore to another file system writes, so that
// a cut after the first leaves it half written.
const std::string content = std::string(64 * 1024, 'v') + "infected";

// Compared apart from the test's assertions, which would print it whole.
bool holds_content(const std::string& path) { return read_text(path) == content; }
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
        {"restore_marked", false, false, false},
        {"restore_mode_set", false, false, false},
        {"restore_copy_named", false, false, true},
        {"restore_copy_recorded", false, false, true},
        {"restore_copy_piece_written", false, false, true},
        {"restore_copied", false, false, true},
        {"restore_placed", true, false, false},
        {"restore_old_dropped", true, true, false},
        {"restore_stored_dropped", true, false, true},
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

// What lies at the path, as the person agrees to have it replaced.
boost::optional<fileact::file_identity_t> agreed_at(const std::string& path) {
    return fileact::file_identity_t::entry_of(path);
}

// Restores the one entry of the store in a child that is killed at `step`;
// true when the kill came.
bool restore_killed_at(store_fixture_t& f, const std::string& target,
                       const boost::optional<fileact::file_identity_t>& agreed, const std::string& step) {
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
    boost::optional<fileact::file_identity_t> agreed;
    if (row.replaces) {
        write_text(target, users);
        agreed = agreed_at(target);
    }

    ASSERT_TRUE(restore_killed_at(f, target, agreed, row.step));
    const auto settled = f.store.settle_restores();

    if (row.placed) {
        EXPECT_TRUE(holds_content(target)) << target;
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
    EXPECT_TRUE(holds_content(stored)) << stored;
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
    EXPECT_TRUE(holds_content(target)) << target;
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
        boost::optional<fileact::file_identity_t> agreed;
        if (c.agreed)
            agreed = agreed_at(original);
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
// copy its restore made (cut between the copy's name and the copy), or with
// the identity of another file, or under a name that is none of ours (a
// record anyone may write into the store): the file stays, the start says
// why, naming it, and the entry stays in the store as it was and restores
// again.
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
        record.stored = *fileact::file_identity_t::of(stored);
        record.stored_mode = S_IFREG | 0600;
        record.stored_uid = getuid();
        record.stored_gid = getgid();
        record.staging = c.staging;
        if (c.placed != placed_t::none) {
            // As the record stands once the copy is whole.
            record.copy = fileact::file_identity_t::of(c.placed == placed_t::itself ? beside : another);
            record.placed = record.copy;
        }
        write_text(pel::qu_restore_record_t::name_for(stored), record.text());

        std::vector<std::string> told;
        EXPECT_TRUE(f.store.settle_restores([&](const std::string& text) { told.push_back(text); }).empty());
        EXPECT_EQ(users, read_text(beside));
        std::vector<std::string> expected = {"cannot settle the restore of " + stored + " - " + beside +
                                             " - is no file the restore is known to have made - it is left as it is"};
        // A private name of ours is the restore's: the restore is undone.
        if (fileact::is_private_name(c.staging))
            expected.push_back("cannot restore x.bin to " + original +
                               " - the program was ended before it was done - it is in the Quarantine as before");
        EXPECT_EQ(expected, told);
        EXPECT_EQ((std::vector<std::string>{"x.bin", "x.bin__file_info"}), names_in(f.dir));
        EXPECT_EQ(S_IFREG | 0600, mode_of(stored));

        list = f.store.get_file_list();
        ASSERT_EQ(1u, list.size());
        EXPECT_FALSE(f.store.restore(*list[0], boost::none, "restore"));
        EXPECT_TRUE(holds_content(original)) << original;
        EXPECT_EQ(users, read_text(beside));
        EXPECT_TRUE(names_in(f.dir).empty());
    }
}

// A restore of the store's one entry to a folder of the store's file system
// or of another one, killed at a step; then what the next start finds.
struct cut_t {
    explicit cut_t(bool other_fs)
        : folder((other_fs ? shm : f.tmp) / "a"),
          original(f.make_file("a/x.bin", content, original_mode)),
          stored(f.dir + "/x.bin"),
          target(folder + "/x.bin"),
          record(pel::qu_restore_record_t::name_for(stored)) {
        f.put(original);
        fs::create_dir_recursive(folder);
    }

    // Whether the folder is where the row wants it.
    bool on_the_file_system_asked(bool other_fs) const {
        struct stat st_store, st_folder;
        return stat(f.dir.c_str(), &st_store) == 0 && stat(folder.c_str(), &st_folder) == 0 &&
               (st_store.st_dev != st_folder.st_dev) == other_fs;
    }

    // The private names of ours in the folder.
    std::vector<std::string> private_names() const {
        std::vector<std::string> names;
        for (const std::string& name : names_in(folder))
            if (fileact::is_private_name(name))
                names.push_back(folder + "/" + name);
        return names;
    }

    // The copy the restore made beside the target (or what the exchange put
    // at its name).
    std::string copy() const {
        const std::vector<std::string> names = private_names();
        return names.size() == 1 ? names[0] : std::string();
    }

    store_fixture_t f;
    temp_dir_t shm{"/dev/shm"};
    const std::string folder;
    const std::string original;
    const std::string stored;
    const std::string target;
    const std::string record;
};

struct stat status_of(const std::string& path) {
    struct stat st = {};
    lstat(path.c_str(), &st);
    return st;
}

// The record of the cut restore rewritten as if the file system had given
// the file `now` the inode number of the file `was`, which it freed: every
// device and inode that named that file names the new one, with the old
// file's other fields, in the record's every form (device:inode, and the
// first two numbers of an identity).
void give_inode_of(const std::string& record, const struct stat& was, const struct stat& now) {
    const std::string old_id = std::to_string(was.st_dev) + ":" + std::to_string(was.st_ino);
    const std::string old_words = std::to_string(was.st_dev) + " " + std::to_string(was.st_ino) + " ";
    const std::string new_id = std::to_string(now.st_dev) + ":" + std::to_string(now.st_ino);
    const std::string new_words = std::to_string(now.st_dev) + " " + std::to_string(now.st_ino) + " ";
    std::string text;
    for (const std::string& line : lines_of(read_text(record))) {
        const std::string::size_type at = line.find(" = ");
        std::string value = at == std::string::npos ? std::string() : line.substr(at + 3);
        if (line.rfind("restore_", 0) != 0 || at == std::string::npos)
            text += line;
        else if (value == old_id)
            text += line.substr(0, at + 3) + new_id;
        else if (value.rfind(old_words, 0) == 0)
            text += line.substr(0, at + 3) + new_words + value.substr(old_words.size());
        else
            text += line;
        text += "\n";
    }
    write_text(record, text);
}

// A file of the person's, and what it holds.
struct persons_file_t {
    std::string path;
    std::string text;
};

const std::string new_text = "the person's new file";

// What the person's side does after the cut: the file at `from` (the copy,
// the restored file, the file the exchange took out) removed, and a new one
// written at `to`, under a new inode number or (`reused`) under the very
// one the removed file freed.
persons_file_t replaced(cut_t& c, const std::string& from, const std::string& to, bool reused) {
    const struct stat was = status_of(from);
    EXPECT_EQ(0, unlink(from.c_str())) << from;
    unlink(to.c_str());
    write_text(to, new_text);
    if (reused)
        give_inode_of(c.record, was, status_of(to));
    return persons_file_t{to, new_text};
}

enum class at_t { target, copys_name, elsewhere, taken_outs_name };

struct person_row_t {
    const char* name;
    const char* step;
    bool other_fs;
    bool replaces;
    // What the person's side removes (the copy, the restored file, the file
    // the exchange took out) and where the new file goes.
    at_t removed;
    at_t put;
    bool reused;
    // Whether the next start finishes the restore.
    bool finished;
    // What the store's folder holds afterwards.
    std::vector<std::string> store;
    // How many files beside the target the start tells it leaves.
    std::size_t told;
};

void PrintTo(const person_row_t& r, std::ostream* os) { *os << r.name; }

const std::vector<std::string> the_entry = {"x.bin", "x.bin__file_info"};

const std::vector<person_row_t> person_rows = {
    {"copy_made_then_a_new_file_at_the_target_at_its_inode", "restore_copy_recorded", true, false, at_t::copys_name,
     at_t::target, true, false, the_entry, 0},
    {"whole_copy_then_a_new_file_at_the_target_at_its_inode", "restore_copied", true, false, at_t::copys_name,
     at_t::target, true, false, the_entry, 0},
    {"whole_copy_replacing_then_a_new_file_at_the_target_at_its_inode", "restore_copied", true, true, at_t::copys_name,
     at_t::target, true, false, the_entry, 0},
    {"copy_named_then_a_file_at_its_name", "restore_copy_named", true, false, at_t::target, at_t::copys_name, false,
     false, the_entry, 1},
    {"copy_made_then_a_new_file_at_its_name", "restore_copy_recorded", true, false, at_t::copys_name, at_t::copys_name,
     false, false, the_entry, 1},
    {"copy_made_then_a_new_file_at_its_name_at_its_inode", "restore_copy_recorded", true, false, at_t::copys_name,
     at_t::copys_name, true, false, the_entry, 1},
    {"copy_filling_then_a_new_file_at_its_name_at_its_inode", "restore_copy_piece_written", true, false,
     at_t::copys_name, at_t::copys_name, true, false, the_entry, 1},
    {"whole_copy_then_a_new_file_at_its_name_at_its_inode", "restore_copied", true, false, at_t::copys_name,
     at_t::copys_name, true, false, the_entry, 1},
    {"whole_copy_then_a_new_file_elsewhere_at_its_inode", "restore_copied", true, false, at_t::copys_name,
     at_t::elsewhere, true, false, the_entry, 0},
    {"before_the_copy_then_a_new_file_at_the_target", "restore_mode_set", true, false, at_t::target, at_t::target,
     false, false, the_entry, 0},
    {"renamed_then_a_new_file_at_the_target_at_its_inode", "restore_placed", true, false, at_t::target, at_t::target,
     true, false, the_entry, 0},
    {"renamed_replacing_then_a_new_file_where_the_replaced_went_at_its_inode",
     "restore_placed",
     true,
     true,
     at_t::taken_outs_name,
     at_t::taken_outs_name,
     true,
     true,
     {},
     1},
    {"stored_gone_then_a_new_file_at_the_target_at_its_inode",
     "restore_stored_dropped",
     true,
     false,
     at_t::target,
     at_t::target,
     true,
     false,
     {"x.bin__file_info"},
     0},
    {"one_file_system_before_the_rename_then_a_new_file_at_the_target", "restore_mode_set", false, false, at_t::target,
     at_t::target, false, false, the_entry, 0},
    {"one_file_system_renamed_then_a_new_file_at_the_target_at_its_inode",
     "restore_placed",
     false,
     false,
     at_t::target,
     at_t::target,
     true,
     false,
     {"x.bin__file_info"},
     0},
    {"one_file_system_renamed_replacing_then_a_new_file_where_the_replaced_went_at_its_inode", "restore_placed", false,
     true, at_t::taken_outs_name, at_t::taken_outs_name, true, true, the_entry, 0},
};

class QuarantineRestoreCut : public ::testing::TestWithParam<person_row_t> {};

TEST_P(QuarantineRestoreCut, WhatThePersonPutsAtAFreedPlaceOrInodeIsNeverTakenForTheRestores) {
    const person_row_t& row = GetParam();
    cut_t c(row.other_fs);
    if (!c.on_the_file_system_asked(row.other_fs))
        GTEST_SKIP() << "/dev/shm is on the file system of " << c.f.dir;
    boost::optional<fileact::file_identity_t> agreed;
    if (row.replaces) {
        write_text(c.target, users);
        agreed = agreed_at(c.target);
    }
    ASSERT_TRUE(restore_killed_at(c.f, c.target, agreed, row.step));
    // The copy's name, whether or not the copy was made.
    const pel::qu_restore_record_t cut = pel::qu_restore_record_t::read(read_text(c.record));
    const std::string copys_name = cut.staging.empty() ? std::string() : c.folder + "/" + cut.staging;
    const auto place = [&](at_t at) {
        switch (at) {
        case at_t::target:
            return c.target;
        case at_t::copys_name:
            return copys_name;
        case at_t::elsewhere:
            return c.folder + "/notes.txt";
        case at_t::taken_outs_name:
            return row.other_fs ? copys_name : c.stored;
        }
        return std::string();
    };
    ASSERT_FALSE(place(row.removed).empty());
    ASSERT_FALSE(place(row.put).empty());
    const persons_file_t persons =
        exists_lstat(place(row.removed))
            ? replaced(c, place(row.removed), place(row.put), row.reused)
            : (write_text(place(row.put), new_text), persons_file_t{place(row.put), new_text});

    std::vector<std::string> told;
    const auto settled = c.f.store.settle_restores([&](const std::string& text) { told.push_back(text); });

    EXPECT_EQ(new_text, read_text(persons.path)) << persons.path;
    EXPECT_EQ(row.finished ? 1u : 0u, settled.size());
    if (row.finished) {
        EXPECT_TRUE(holds_content(c.target)) << c.target;
    }
    EXPECT_EQ(row.store, names_in(c.f.dir));
    if (row.store == the_entry && persons.path != c.stored) {
        // The entry, as it was in the store.
        EXPECT_TRUE(holds_content(c.stored)) << c.stored;
        EXPECT_EQ(S_IFREG | 0600, mode_of(c.stored));
    }
    // What is said of the files left beside the target (the start also says
    // what became of the restore).
    const std::string left_as_it_is = " - is no file the restore is known to have made - it is left as it is";
    std::vector<std::string> of_files;
    for (const std::string& text : told)
        if (text.find(left_as_it_is) != std::string::npos)
            of_files.push_back(text);
    ASSERT_EQ(row.told, of_files.size()) << ::testing::PrintToString(told);
    for (const std::string& text : of_files)
        EXPECT_EQ("cannot settle the restore of " + c.stored + " - " + persons.path + left_as_it_is, text);
    // Nothing of the restore's is left beside the target.
    for (const std::string& name : c.private_names())
        EXPECT_EQ(persons.path, name);
    EXPECT_FALSE(exists_lstat(c.record));
}

INSTANTIATE_TEST_SUITE_P(Rows, QuarantineRestoreCut, ::testing::ValuesIn(person_rows),
                         [](const ::testing::TestParamInfo<person_row_t>& info) {
                             return std::string(info.param.name);
                         });

// The files of a folder, each with its mode and content.
std::map<std::string, std::string> files_in(const std::string& dir) {
    std::map<std::string, std::string> files;
    for (const std::string& name : names_in(dir)) {
        const std::string path = dir + "/" + name;
        files[name] = std::to_string(mode_of(path)) + " " + read_text(path);
    }
    return files;
}

// A record of the cut restore as an earlier version wrote it: the files by
// device and inode alone.
void as_of_an_earlier_version(const std::string& record) {
    std::string text;
    for (const std::string& line : lines_of(read_text(record)))
        if (line.find("_identity = ") == std::string::npos)
            text += line + "\n";
    write_text(record, text);
}

// A restore an earlier version cut short, at each step where there is
// something to finish or undo: the start does nothing at all (the stored
// file keeps the mode it was given, a copy stays, the file at the target
// stays, the entry stays where it is), drops the record and says so once.
TEST(QuarantineRestore, ARecordOfAnEarlierVersionFinishesOrUndoesNothing) {
    const struct {
        const char* step;
        bool other_fs;
        bool replaces;
    } rows[] = {
        {"restore_mode_set", false, false}, {"restore_placed", false, true}, {"restore_copy_recorded", true, false},
        {"restore_copied", true, true},     {"restore_placed", true, true},  {"restore_stored_dropped", true, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.step) + (row.other_fs ? ", to another file system" : "") +
                     (row.replaces ? ", replacing a file" : ""));
        cut_t c(row.other_fs);
        if (!c.on_the_file_system_asked(row.other_fs))
            GTEST_SKIP() << "/dev/shm is on the file system of " << c.f.dir;
        boost::optional<fileact::file_identity_t> agreed;
        if (row.replaces) {
            write_text(c.target, users);
            agreed = agreed_at(c.target);
        }
        ASSERT_TRUE(restore_killed_at(c.f, c.target, agreed, row.step));
        as_of_an_earlier_version(c.record);
        std::map<std::string, std::string> store = files_in(c.f.dir);
        store.erase(pel_utils::base_name(c.record));
        const std::map<std::string, std::string> folder = files_in(c.folder);

        std::vector<std::string> told;
        EXPECT_TRUE(c.f.store.settle_restores([&](const std::string& text) { told.push_back(text); }).empty());

        EXPECT_EQ(store, files_in(c.f.dir));
        EXPECT_EQ(folder, files_in(c.folder));
        EXPECT_EQ(std::vector<std::string>{"cannot settle the restore of " + c.stored +
                                           " - its record, of an earlier version, names the restore's files by "
                                           "their inode numbers alone, which another file may have taken since - "
                                           "nothing was done"},
                  told);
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
