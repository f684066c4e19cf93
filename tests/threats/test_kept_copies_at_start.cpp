// What a start finds of the copies an earlier run kept for want of a
// Quarantine: a record whose copy the person removed goes with its folder; a
// folder a keep was cut off in before its record goes while empty; a record
// that cannot be read, or that names a file where no kept copy may be, or
// a copy that is no regular file of the person's in a folder of the
// program's own, stays with whatever it names, and is told at each start; a
// store cut off once the copy was in is told once, and one cut at any step
// is finished by the next start into one entry; a moved file kept again, as
// an end told again keeps it, has one record.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "actions_fixture.h"
#include "base/file_util.h"
#include "base/folder_names.h"
#include "base/temp_dir.h"
#include "fileact/step_hook.h"
#include "quarantine/quarantine.h"
#include "threats/pel_actions.h"
#include "threats/kept_copies.h"
#include "threats/kept_copy_record.h"

using kavex_test::actions_fixture_t;
using kavex_test::names_in;
using kavex_test::other_uid;

namespace {

const std::string content = "the person's only copy\n";

struct kept_home_t {
    kept_home_t() { f.make_dir(kept(), other_uid, 0700); }
    std::string tmp() const { return std::filesystem::canonical(f.home() + "/.kavex/tmp").string(); }
    std::string kept() const { return tmp() + "/kept"; }
    std::string original() const { return f.writable() + "/report.doc"; }

    // A record kept.`id`.info naming the copy at `at`: of a backup ("temp"),
    // or of a moved file.
    void record(const std::string& id, const std::string& at, int64_t time = 1700000000,
                const std::string& state = "temp") const {
        pel_actions::kept_copy_t copy;
        copy.time = time;
        copy.original_name = original();
        copy.quarantine_name = at;
        copy.state = state;
        copy.mode = 0100644;
        f.make_file(record_at(id), pel_actions::kept_copy_text(copy), other_uid, 0600);
    }
    std::string record_at(const std::string& id) const { return kept() + "/kept." + id + ".info"; }
    // A backup of `original` in the Quarantine as `name`, as a store left it.
    void stored(const std::string& name, const std::string& original, int64_t time) const {
        pel::qu_file_t entry;
        entry.status.time = time;
        entry.status.original_name = original;
        entry.status.quarantine_name = f.store() + "/" + name;
        entry.status.state = "temp";
        entry.current_path = entry.status.quarantine_name;
        f.make_file(entry.current_path, content, other_uid, 0600);
        const auto unchanged = static_cast<uint32_t>(-1);
        pel::quarantine_t(f.store(), unchanged, unchanged, unchanged).create_info_file(entry);
        ::chown(entry.get_info_file_name().c_str(), other_uid, other_uid);
    }
    std::string backup_at(const std::string& id) const { return kept() + "/kept." + id + "/report.doc"; }

    std::vector<std::string> journal(const actions_fixture_t::outcome_t& out) const {
        std::vector<std::string> lines;
        for (const std::string& e : out.events)
            if (e.rfind("journal ", 0) == 0)
                lines.push_back(e);
        return lines;
    }

    actions_fixture_t f;
};

TEST(KeptCopiesAtStart, ARecordWhoseCopyIsGoneGoesWithItsFolder) {
    kept_home_t h;
    h.f.make_dir(h.kept() + "/kept.Gone00", other_uid, 0700);
    h.record("Gone00", h.backup_at("Gone00"));
    const auto out = h.f.run([] { pel_actions::store_kept_copies(); });
    ASSERT_TRUE(out.finished);
    EXPECT_TRUE(out.events.empty()) << ::testing::PrintToString(out.events);
    EXPECT_FALSE(std::filesystem::exists(h.kept()));
}

TEST(KeptCopiesAtStart, AFolderLeftWithoutItsRecordGoesOnlyWhileEmpty) {
    kept_home_t h;
    h.f.make_dir(h.kept() + "/kept.Empty0", other_uid, 0700);
    h.f.make_dir(h.kept() + "/kept.Full00", other_uid, 0700);
    h.f.make_file(h.kept() + "/kept.Full00/report.doc", content, other_uid, 0600);
    ASSERT_TRUE(h.f.run([] { pel_actions::store_kept_copies(); }).finished);
    EXPECT_EQ(std::vector<std::string>{"kept.Full00"}, names_in(h.kept()));
    EXPECT_EQ(content, read_text(h.kept() + "/kept.Full00/report.doc"));
}

// Nothing it may name is touched: the copy in its folder, or the person's
// file elsewhere that a damaged record would have stored.
TEST(KeptCopiesAtStart, ARecordThatCannotBeReadStaysWithWhatItNamesAndIsTold) {
    struct row_t {
        const char* name;
        std::function<void(const kept_home_t&)> write;
    };
    const std::vector<row_t> table = {
        {"damaged",
         [](const kept_home_t& h) {
             h.f.make_file(h.kept() + "/kept.Bad000.info", "time = yesterday\n", other_uid, 0600);
         }},
        {"naming_a_file_outside_its_folder",
         [](const kept_home_t& h) { h.record("Bad000", h.f.writable() + "/mine.txt"); }},
        {"naming_another_folders_copy", [](const kept_home_t& h) { h.record("Bad000", h.backup_at("Other0")); }},
        {"naming_a_file_up_the_tree",
         [](const kept_home_t& h) { h.record("Bad000", h.kept() + "/kept.Bad000/../../../../../w/mine.txt"); }},
    };
    for (const row_t& row : table) {
        SCOPED_TRACE(row.name);
        kept_home_t h;
        h.f.make_dir(h.kept() + "/kept.Bad000", other_uid, 0700);
        h.f.make_file(h.backup_at("Bad000"), content, other_uid, 0600);
        h.f.make_dir(h.kept() + "/kept.Other0", other_uid, 0700);
        h.f.make_file(h.backup_at("Other0"), content, other_uid, 0600);
        h.f.make_file(h.f.writable() + "/mine.txt", content, other_uid, 0600);
        row.write(h);
        const auto out = h.f.run([] { pel_actions::store_kept_copies(); });
        ASSERT_TRUE(out.finished);
        const std::vector<std::string> said = h.journal(out);
        ASSERT_EQ(1u, said.size()) << ::testing::PrintToString(out.events);
        EXPECT_EQ(0u, said[0].find("journal 6 a kept copy cannot be stored: its record cannot be read - " + h.kept() +
                                   "/kept.Bad000.info - "))
            << said[0];
        EXPECT_EQ(content, read_text(h.backup_at("Bad000")));
        EXPECT_EQ(content, read_text(h.backup_at("Other0")));
        EXPECT_EQ(content, read_text(h.f.writable() + "/mine.txt"));
        EXPECT_TRUE(names_in(h.f.store()).empty());
        EXPECT_TRUE(std::filesystem::exists(h.kept() + "/kept.Bad000.info"));
    }
}

// A record whose copy is no regular file of the person's in a folder of the
// program's own: its folder a link (to the person's documents), its copy
// another user's file, a moved file said to be a backup (which the
// Quarantine page would delete once old). At each start it is told, and
// nothing is moved or deleted for it: the file it leads to stays, and so
// does the record.
TEST(KeptCopiesAtStart, ARecordWhoseCopyIsNoCopyOfTheProgramsIsRefusedAtEachStartAndNothingMoves) {
    struct row_t {
        const char* name;
        // Lays the record kept.Bad000.info out and returns the file it
        // leads to.
        std::function<std::string(const kept_home_t&)> lay;
        // How the journal's line ends.
        const char* why;
    };
    const auto docs = [](const kept_home_t& h) {
        const std::string folder = h.f.writable() + "/docs";
        h.f.make_dir(folder, other_uid, 0755);
        h.f.make_file(folder + "/report.doc", content, other_uid, 0600);
        return folder;
    };
    const std::string no_folder = "is a link or no folder of the program's own";
    const std::vector<row_t> table = {
        {"its_folder_a_link",
         [&](const kept_home_t& h) {
             EXPECT_EQ(0, ::symlink(docs(h).c_str(), (h.kept() + "/kept.Bad000").c_str()));
             h.record("Bad000", h.backup_at("Bad000"));
             return h.f.writable() + "/docs/report.doc";
         },
         no_folder.c_str()},
        {"its_folder_a_link_up_the_tree",
         [&](const kept_home_t& h) {
             docs(h);
             EXPECT_EQ(0, ::symlink("../../../../w/docs", (h.kept() + "/kept.Bad000").c_str()));
             h.record("Bad000", h.backup_at("Bad000"));
             return h.f.writable() + "/docs/report.doc";
         },
         no_folder.c_str()},
        {"the_folder_of_its_move_a_link",
         [&](const kept_home_t& h) {
             EXPECT_EQ(0, ::symlink(docs(h).c_str(), (h.tmp() + "/kavex-pel-moved.Bad000").c_str()));
             h.record("Bad000", h.tmp() + "/kavex-pel-moved.Bad000/report.doc", 1000000000, "");
             return h.f.writable() + "/docs/report.doc";
         },
         no_folder.c_str()},
        {"the_folder_of_its_move_a_link_and_its_copy_said_a_backup",
         [&](const kept_home_t& h) {
             EXPECT_EQ(0, ::symlink(docs(h).c_str(), (h.tmp() + "/kavex-pel-moved.Bad000").c_str()));
             h.record("Bad000", h.tmp() + "/kavex-pel-moved.Bad000/report.doc", 1000000000);
             return h.f.writable() + "/docs/report.doc";
         },
         "bad record of a kept copy: state temp of the copy at "},
        {"a_moved_file_said_a_backup",
         [&](const kept_home_t& h) {
             h.f.make_dir(h.tmp() + "/kavex-pel-moved.Bad000", other_uid, 0700);
             h.f.make_file(h.tmp() + "/kavex-pel-moved.Bad000/report.doc", content, other_uid, 0600);
             h.record("Bad000", h.tmp() + "/kavex-pel-moved.Bad000/report.doc", 1000000000);
             return h.tmp() + "/kavex-pel-moved.Bad000/report.doc";
         },
         "bad record of a kept copy: state temp of the copy at "},
        {"its_copy_another_users",
         [&](const kept_home_t& h) {
             h.f.make_dir(h.kept() + "/kept.Bad000", other_uid, 0700);
             h.f.make_file(h.backup_at("Bad000"), content, 0, 0644);
             h.record("Bad000", h.backup_at("Bad000"));
             return h.backup_at("Bad000");
         },
         "is another user's file"},
        {"its_moved_file_another_users",
         [&](const kept_home_t& h) {
             h.f.make_dir(h.tmp() + "/kavex-pel-moved.Bad000", other_uid, 0700);
             h.f.make_file(h.tmp() + "/kavex-pel-moved.Bad000/report.doc", content, 0, 0644);
             h.record("Bad000", h.tmp() + "/kavex-pel-moved.Bad000/report.doc", 1700000000, "");
             return h.tmp() + "/kavex-pel-moved.Bad000/report.doc";
         },
         "is another user's file"},
    };
    for (const row_t& row : table) {
        SCOPED_TRACE(row.name);
        kept_home_t h;
        const std::string led_to = row.lay(h);
        // Two starts.
        const auto out = h.f.run([] {
            pel_actions::store_kept_copies();
            pel_actions::store_kept_copies();
        });
        EXPECT_TRUE(out.finished);
        const std::vector<std::string> said = h.journal(out);
        EXPECT_EQ(2u, said.size()) << ::testing::PrintToString(out.events);
        for (const std::string& line : said) {
            EXPECT_EQ(0u, line.find("journal 6 a kept copy cannot be stored: its record ")) << line;
            EXPECT_NE(std::string::npos, line.find(" - " + h.record_at("Bad000") + " - ")) << line;
            EXPECT_NE(std::string::npos, line.find(row.why)) << line;
        }
        EXPECT_EQ(content, read_text(led_to));
        EXPECT_TRUE(names_in(h.f.store()).empty()) << ::testing::PrintToString(names_in(h.f.store()));
        EXPECT_TRUE(std::filesystem::exists(h.record_at("Bad000")));
    }
}

// Root's copy of another user's file, moved out for the person and left in
// the folder of the move: that user's, of one name, readable by them alone.
// It is what root's program puts there, and it is stored as it is.
TEST(KeptCopiesAtStart, RootsCopyOfAnotherUsersFileIsStoredAsItIs) {
    kept_home_t h;
    const std::string moved = h.tmp() + "/kavex-pel-moved.Root00";
    h.f.make_dir(moved, other_uid, 0700);
    h.f.make_file(moved + "/report.doc", content, 4243, 0600);
    h.record("Root00", moved + "/report.doc", 1700000000, "");
    const auto out = h.f.run([] { pel_actions::store_kept_copies(); });
    ASSERT_TRUE(out.finished);
    EXPECT_EQ(std::vector<std::string>{"journal 7 " + h.original() + " - the file left at " + moved +
                                       "/report.doc is in the Quarantine now"},
              h.journal(out));
    EXPECT_EQ((std::vector<std::string>{"report.doc", "report.doc__file_info"}), names_in(h.f.store()));
    struct stat st {};
    ASSERT_EQ(0, ::lstat((h.f.store() + "/report.doc").c_str(), &st));
    EXPECT_EQ(4243u, st.st_uid);
}

TEST(KeptCopiesAtStart, AStoreCutOffOnceTheCopyWentInIsToldOnce) {
    kept_home_t h;
    h.f.make_dir(h.kept() + "/kept.Cut000", other_uid, 0700);
    h.record("Cut000", h.backup_at("Cut000"), 1700000123);
    // The entry as the store left it, with the record's own information.
    h.stored("report.doc", h.original(), 1700000123);

    const auto out = h.f.run([] { pel_actions::store_kept_copies(); });
    ASSERT_TRUE(out.finished);
    EXPECT_EQ(std::vector<std::string>{"journal 7 " + h.original() + " - the copy left at " + h.backup_at("Cut000") +
                                       " is in the Quarantine now"},
              h.journal(out));
    EXPECT_FALSE(std::filesystem::exists(h.kept()));
    EXPECT_EQ((std::vector<std::string>{"report.doc", "report.doc__file_info"}), names_in(h.f.store()));
}

// The same where the Quarantine held other entries of that file's name when
// the store was cut off: the store's entry has a counter after the name,
// and is found there.
class KeptCopyStoredAfterACounter : public ::testing::TestWithParam<int> {};

TEST_P(KeptCopyStoredAfterACounter, IsFoundThereAndToldOnce) {
    const int counter = GetParam();
    kept_home_t h;
    // Backups of files of that name elsewhere, and an older one of the same
    // file, at the names before the store's.
    h.stored("report.doc", h.f.writable() + "/old/report.doc", 1700000123);
    for (int i = 1; i < counter; ++i)
        h.stored("report.doc(" + std::to_string(i) + ")", h.original(), 1600000000 + i);
    h.f.make_dir(h.kept() + "/kept.Cut000", other_uid, 0700);
    h.record("Cut000", h.backup_at("Cut000"), 1700000123);
    h.stored("report.doc(" + std::to_string(counter) + ")", h.original(), 1700000123);
    const std::vector<std::string> before = names_in(h.f.store());

    const auto out = h.f.run([] { pel_actions::store_kept_copies(); });
    ASSERT_TRUE(out.finished);
    EXPECT_EQ(std::vector<std::string>{"journal 7 " + h.original() + " - the copy left at " + h.backup_at("Cut000") +
                                       " is in the Quarantine now"},
              h.journal(out));
    EXPECT_FALSE(std::filesystem::exists(h.kept()));
    EXPECT_EQ(before, names_in(h.f.store()));
}

INSTANTIATE_TEST_SUITE_P(Counters, KeptCopyStoredAfterACounter, ::testing::Values(1, 2, 12),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return "after_counter_" + std::to_string(info.param);
                         });

TEST(KeptCopies, AMovedFileKeptAgainHasOneRecord) {
    kept_home_t h;
    const std::string moved = h.tmp() + "/kavex-pel-moved.Mv0000";
    h.f.make_dir(moved, other_uid, 0700);
    h.f.make_file(moved + "/report.doc", content, other_uid, 0600);
    const auto out = h.f.run([&] {
        pel_actions::kept_copy_t entry;
        entry.original_name = h.original();
        for (int i = 0; i < 2; ++i)
            EXPECT_EQ(moved + "/report.doc", pel_actions::keep_copy(moved + "/report.doc", entry));
        // Kept in this run: told already, not tried again.
        pel_actions::store_kept_copies();
    });
    ASSERT_TRUE(out.finished);
    EXPECT_TRUE(out.events.empty()) << ::testing::PrintToString(out.events);
    std::vector<std::string> records;
    for (const std::string& name : names_in(h.kept()))
        if (pel_actions::is_kept_record_name(name))
            records.push_back(name);
    EXPECT_EQ(1u, records.size()) << ::testing::PrintToString(names_in(h.kept()));
    EXPECT_EQ(content, read_text(moved + "/report.doc"));
}

// The start's store of a kept backup cut off at each of its steps (the
// program ended there), into a Quarantine on the home's file system (the
// copy renamed in) or, through a link, on another one (the copy copied in,
// named once whole, then taken away): the next start leaves one entry, the
// copy's whole, tells once that the copy is in the Quarantine, and leaves
// neither the copy nor its record.
struct cut_row_t {
    const char* name;
    bool across;
    const char* step;
};

void PrintTo(const cut_row_t& r, std::ostream* os) { *os << r.name; }

class KeptCopyStoreCut : public ::testing::TestWithParam<cut_row_t> {};

TEST_P(KeptCopyStoreCut, IsFinishedByTheNextStartIntoOneEntry) {
    const cut_row_t& row = GetParam();
    kept_home_t h;
    temp_dir_t other_disk("/dev/shm");
    if (row.across) {
        ::chmod(other_disk.path().c_str(), 0755);
        const std::string real = other_disk.path() + "/quarantine";
        actions_fixture_t::make_dir(real, other_uid, 0700);
        ASSERT_EQ(0, ::rmdir(h.f.store().c_str()));
        ASSERT_EQ(0, ::symlink(real.c_str(), h.f.store().c_str()));
        struct stat a {
        }, b{};
        ASSERT_EQ(0, ::stat(real.c_str(), &a));
        ASSERT_EQ(0, ::stat(h.kept().c_str(), &b));
        if (a.st_dev == b.st_dev)
            GTEST_SKIP() << "/dev/shm is on the home's file system";
    }
    // Several pieces of a copy.
    std::string content;
    while (content.size() < 256 * 1024)
        content += "line " + std::to_string(content.size()) + " of the person's only copy\n";
    h.f.make_dir(h.kept() + "/kept.Cut000", other_uid, 0700);
    h.f.make_file(h.backup_at("Cut000"), content, other_uid, 0600);
    h.record("Cut000", h.backup_at("Cut000"), 1700000123);

    const std::string step = row.step;
    const auto cut = h.f.run([step] {
        const auto end_at = [step](const char* reached) {
            if (step == reached)
                _exit(9);
        };
        pel_actions::quarantine().set_step_hook(end_at);
        fileact::set_step_hook(end_at);
        pel_actions::store_kept_copies();
    });
    ASSERT_FALSE(cut.finished) << "the store was not cut off at " << row.step;

    const auto out = h.f.run([] { pel_actions::store_kept_copies(); });
    ASSERT_TRUE(out.finished);
    const std::vector<std::string> said = h.journal(out);
    EXPECT_EQ(1, std::count(said.begin(), said.end(),
                            "journal 7 " + h.original() + " - the copy left at " + h.backup_at("Cut000") +
                                " is in the Quarantine now"))
        << ::testing::PrintToString(said);
    const uint32_t unchanged = static_cast<uint32_t>(-1);
    const auto entries = pel::quarantine_t(h.f.store(), unchanged, unchanged, unchanged).get_file_list();
    ASSERT_EQ(1u, entries.size()) << ::testing::PrintToString(names_in(h.f.store()));
    EXPECT_EQ(h.original(), entries[0]->status.original_name);
    EXPECT_EQ("temp", entries[0]->status.state);
    EXPECT_TRUE(content == read_text(entries[0]->current_path)) << "the entry is not the whole copy";
    EXPECT_FALSE(std::filesystem::exists(h.kept())) << ::testing::PrintToString(names_in(h.kept()));
}

INSTANTIATE_TEST_SUITE_P(Steps, KeptCopyStoreCut,
                         ::testing::Values(cut_row_t{"renamed_in_once_its_information_is_written", false,
                                                     "info_written"},
                                           cut_row_t{"renamed_in_once_moved", false, "moved"},
                                           cut_row_t{"renamed_in_once_stored", false, "kept copy stored"},
                                           cut_row_t{"copied_in_once_its_information_is_written", true, "info_written"},
                                           cut_row_t{"copied_in_once_a_piece_is_written", true, "copy_piece_written"},
                                           cut_row_t{"copied_in_once_the_copy_is_named", true, "copy_named"},
                                           cut_row_t{"copied_in_once_stored", true, "kept copy stored"}),
                         [](const ::testing::TestParamInfo<cut_row_t>& info) { return std::string(info.param.name); });

} // namespace
