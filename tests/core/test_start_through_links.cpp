// What the start reaches of the program's own folders, in the running
// program as an ordinary user. A link at ~/.kavex/tmp, at the folder of the
// actions' records, at "kept", at a folder of a kept copy or at the folder
// of a move, leading to a folder of the person's files among which lies
// whatever the start takes for its own there (records, kept copies, moved
// files, a folder named like the records'): two starts later every file of
// the person's is where it was, as it was, nothing went into the
// Quarantine, nothing was made where the link leads (the start's own
// folders in ~/.kavex/tmp neither), and the journal said the start refused
// the folder. A home
// reached through a link (HOME naming one) is still the home: the start
// sweeps its scratch files. A link at the Quarantine is the person's way of
// putting it on a bigger disk: nothing is refused, and the person's files
// where it leads stay as they are. And a record of a restore cut short that names
// a file beside the restore's target which is not the very copy the
// restore made leaves the file there, and the start says so; one whose copy
// the person replaced by a new file at the target, which the file system
// gave the copy's inode number, leaves the person's file as it is and the
// entry in the Quarantine.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "app_child.h"
#include "as_the_person.h"
#include "base/folder_names.h"
#include "fileact/file_identity.h"
#include "journal/journal.h"
#include "quarantine/quarantine.h"
#include "quarantine/restore_record.h"
#include "quarantined.h"
#include "result_lists.h"
#include "threats/action_record.h"
#include "threats/kept_copy_record.h"
#include "user_engine_home.h"

namespace {

using namespace app_test;
using kavex_test::names_in;
using pel_test::read_file;

const std::string thesis = "the person's thesis\n";
const std::string notes = "the person's notes\n";
const std::string threat = "head KAVEX-TEST-INFECTED tail\n";

// The home of the starts, and the person's folder ~/Doc4 a link leads to.
struct place_t {
    explicit place_t(const user_engine_home_t& h) : home(h.path), real(std::filesystem::canonical(h.path).string()) {}

    // As the program names them: below the home it resolved, nothing
    // resolved.
    std::string tmp() const { return real + "/.kavex/tmp"; }
    std::string kept() const { return tmp() + "/kept"; }
    std::string docs() const { return real + "/Doc4"; }
    std::string mine() const { return real + "/mine"; }

    const std::string home;
    const std::string real;
};

// The person's files a row lays out, and the journal line of the start's
// refusal.
struct laid_t {
    std::map<std::string, std::string> files;
    std::string refusal;
    // Said by every start (the folder is still there), or only by the first
    // (its action's end is told once); none where the start takes the link
    // as the person's choice.
    bool told_at_each_start = true;
};

void put(laid_t& laid, const std::string& path, const std::string& text) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path) << text;
    laid.files[path] = text;
}

void link_to_docs(const place_t& p, const std::string& at) {
    std::filesystem::create_directories(std::filesystem::path(at).parent_path());
    ASSERT_EQ(0, ::symlink(p.docs().c_str(), at.c_str())) << at;
}

// A record kept.<id>.info of a kept copy at `at`, as the program writes it
// into the folder `kept`: of a backup of `original`, or (`moved`) of the
// file moved out of `original`'s folder.
void kept_record(const std::string& kept, const std::string& id, const std::string& at, const std::string& original,
                 bool moved) {
    pel_actions::kept_copy_t copy;
    copy.time = 1700000000;
    copy.original_name = original;
    copy.quarantine_name = at;
    copy.state = moved ? "" : "temp";
    copy.mode = 0100644;
    std::filesystem::create_directories(kept);
    std::ofstream(kept + "/kept." + id + ".info") << pel_actions::kept_copy_text(copy);
}

std::string refused(const std::string& folder) {
    return folder + " - is a link or no folder of the program's own - nothing was done through it";
}

struct link_row_t {
    const char* name;
    std::function<laid_t(const place_t&)> lay;
};

std::ostream& operator<<(std::ostream& out, const link_row_t& r) { return out << r.name; }

const std::vector<link_row_t> link_rows = {
    // What the program wrote itself while the link was there names the
    // folder it led to.
    {"tmp",
     [](const place_t& p) {
         laid_t laid;
         put(laid, p.docs() + "/thesis.txt", thesis);
         put(laid, p.docs() + "/notes.txt", notes);
         put(laid, p.docs() + "/actions/thesis.txt", thesis);
         put(laid, p.docs() + "/kavex-pel.Ab12Cd", notes);
         put(laid, p.docs() + "/kept/kept.Ab12Cd/y.exe", threat);
         kept_record(p.docs() + "/kept", "Ab12Cd", p.docs() + "/kept/kept.Ab12Cd/y.exe", p.mine() + "/y.exe", false);
         put(laid, p.docs() + "/kavex-pel-moved.Ab12Cd/thesis.txt", thesis);
         kept_record(p.docs() + "/kept", "Mv12Cd", p.docs() + "/kavex-pel-moved.Ab12Cd/thesis.txt",
                     p.mine() + "/thesis.txt", true);
         link_to_docs(p, p.tmp());
         laid.refusal = refused(p.tmp());
         return laid;
     }},
    // The Quarantine may lie on a bigger disk through a link of the
    // person's: the start takes it for the Quarantine, and of what is there
    // touches only what it made itself, nothing of the person's.
    {"quarantine",
     [](const place_t& p) {
         laid_t laid;
         put(laid, p.docs() + "/thesis.txt", thesis);
         put(laid, p.docs() + "/notes.txt", notes);
         put(laid, p.docs() + "/thesis.txt.bak", thesis);
         link_to_docs(p, p.real + "/.kavex/quarantine");
         return laid;
     }},
    {"tmp_actions",
     [](const place_t& p) {
         laid_t laid;
         put(laid, p.docs() + "/thesis.txt", thesis);
         put(laid, p.docs() + "/notes.txt", notes);
         link_to_docs(p, p.tmp() + "/actions");
         laid.refusal = refused(p.tmp() + "/actions");
         return laid;
     }},
    {"tmp_kept",
     [](const place_t& p) {
         laid_t laid;
         put(laid, p.docs() + "/thesis.txt", thesis);
         put(laid, p.docs() + "/kept.Ab12Cd/y.exe", threat);
         kept_record(p.docs(), "Ab12Cd", p.kept() + "/kept.Ab12Cd/y.exe", p.mine() + "/y.exe", false);
         link_to_docs(p, p.kept());
         laid.refusal = refused(p.kept());
         return laid;
     }},
    {"a_folder_of_a_kept_copy",
     [](const place_t& p) {
         laid_t laid;
         put(laid, p.docs() + "/thesis.txt", thesis);
         kept_record(p.kept(), "Ab12Cd", p.kept() + "/kept.Ab12Cd/thesis.txt", p.mine() + "/thesis.txt", false);
         link_to_docs(p, p.kept() + "/kept.Ab12Cd");
         laid.refusal = "a kept copy cannot be stored: its record names no copy the program kept - " + p.kept() +
                        "/kept.Ab12Cd.info - " + p.kept() +
                        "/kept.Ab12Cd - is a link or no folder of the program's own";
         return laid;
     }},
    {"the_folder_of_a_move",
     [](const place_t& p) {
         laid_t laid;
         put(laid, p.docs() + "/thesis.txt", thesis);
         put(laid, p.mine() + "/threat.bin", threat);
         const std::string moved = p.tmp() + "/kavex-pel-moved.Ab12Cd";
         link_to_docs(p, moved);
         pel_actions::action_record_t r;
         const std::string path = p.mine() + "/threat.bin";
         r.result =
             pel::file_result_t(path, pel::file_result_t::src_scanner, path + " infected with Test.Kavex.Virus\n", 1,
                                kavex::ipc::action_status_nothing);
         r.request.kind = fileact::act_kind_t::move;
         r.request.path = path;
         r.request.to_folder = moved;
         r.request.to_name = "thesis.txt";
         r.request.judged = *pel::file_identity_t::of(p.docs() + "/thesis.txt");
         r.aside = ".kavex-pel.abcdefLINK00";
         std::filesystem::create_directories(p.tmp() + "/actions");
         std::ofstream(p.tmp() + "/actions/action.abcdefLINK00") << pel_actions::action_record_text(r);
         laid.refusal = "cannot move file " + path + " - " + moved + " - is a link or no folder of the program's own";
         laid.told_at_each_start = false;
         return laid;
     }},
};

int lines_equal_to(const std::string& text) {
    int n = 0;
    for (const auto& m : pel::journal()->get_messages())
        n += m.text == text;
    return n;
}

class StartThroughLinks : public ::testing::TestWithParam<link_row_t> {};

TEST_P(StartThroughLinks, TakesNothingThroughTheLinkAndSaysSo) {
    user_engine_home_t home({});
    const place_t p(home);
    const laid_t laid = GetParam().lay(p);
    if (::testing::Test::HasFatalFailure())
        return;
    give_to_user(home.path);
    const std::vector<std::string> led_to = names_in(p.docs());
    for (int start = 1; start <= 2; ++start) {
        SCOPED_TRACE("start " + std::to_string(start));
        // What the start writes before its journal is up says why, never
        // an errno some later call left behind.
        ::testing::internal::CaptureStderr();
        const ::testing::AssertionResult passed = app_passes(
            home.path, {},
            [&] {
                ASSERT_TRUE(queue_drained());
                if (laid.refusal.empty()) {
                    for (const auto& m : pel::journal()->get_messages())
                        EXPECT_EQ(std::string::npos, m.text.find("nothing was done through it")) << m.text;
                    return;
                }
                EXPECT_EQ(laid.told_at_each_start ? start : 1, lines_equal_to(laid.refusal))
                    << laid.refusal << "\n"
                    << ::testing::PrintToString(journal_lines_naming(p.real));
            },
            [&] { become_the_person(home.path); });
        const std::string said = ::testing::internal::GetCapturedStderr();
        EXPECT_TRUE(passed) << said;
        EXPECT_EQ(std::string::npos, said.find(" - Success")) << said;
        for (const auto& file : laid.files)
            EXPECT_EQ(file.second, read_file(file.first)) << file.first;
        EXPECT_EQ(led_to, names_in(p.docs()));
        if (!laid.refusal.empty()) {
            EXPECT_TRUE(quarantined(home.path).empty()) << ::testing::PrintToString(quarantined(home.path));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Folders, StartThroughLinks, ::testing::ValuesIn(link_rows),
                         [](const ::testing::TestParamInfo<link_row_t>& info) { return std::string(info.param.name); });

// HOME names a link to the home, as a link of the system's or another disk
// may: the home is the folder it leads to, and the start sweeps the scratch
// files an earlier run left there, refusing nothing.
TEST(StartThroughLinks, AHomeReachedThroughALinkHasItsScratchFilesSwept) {
    user_engine_home_t home({});
    const std::string tmp = home.kavex_dir() + "/tmp";
    ASSERT_EQ(0, ::mkdir(tmp.c_str(), 0700));
    std::ofstream(tmp + "/kavex-pel.Ab12Cd") << "a backup left over\n";
    ASSERT_EQ(0, ::mkdir((tmp + "/kavex-pel-moved.Empty0").c_str(), 0700));
    const std::string link = home.top.path() + "/home-link";
    ASSERT_EQ(0, ::symlink(home.path.c_str(), link.c_str()));
    give_to_user(home.path);
    EXPECT_TRUE(app_passes(
        link, {},
        [&] {
            ASSERT_TRUE(queue_drained());
            for (const auto& m : pel::journal()->get_messages())
                EXPECT_EQ(std::string::npos, m.text.find("nothing was done through it")) << m.text;
        },
        [&] { become_the_person(home.path); }));
    for (const std::string& name : names_in(tmp))
        EXPECT_NE(0u, name.rfind("kavex-pel", 0)) << tmp << "/" << name;
}

// A record of a restore beside a Quarantine entry, naming a file beside the
// entry's original place as the restore's copy: a name of the person's or a
// private name of ours, without an identity (the restore cut between the
// copy's name and the copy) or with one that is not the copy's.
enum class identity_t { none, the_files_own, another_files };

struct restore_row_t {
    const char* name;
    const char* beside;
    identity_t identity;
};

std::ostream& operator<<(std::ostream& out, const restore_row_t& r) { return out << r.name; }

const std::vector<restore_row_t> restore_rows = {
    {"a_name_of_the_persons_without_an_identity", "thesis.txt", identity_t::none},
    {"a_private_name_without_an_identity", ".kavex-pel.abcdefABCDEF", identity_t::none},
    {"a_name_of_the_persons_with_its_own_identity", "thesis.txt", identity_t::the_files_own},
    {"a_private_name_with_another_files_identity", ".kavex-pel.abcdefABCDEF", identity_t::another_files},
};

// The person's threat ~/mine/x.bin, of a time long past, moved into the
// Quarantine, and the record of a restore of it begun as the program does.
struct cut_restore_t {
    explicit cut_restore_t(const user_engine_home_t& home)
        : mine(home.path + "/mine"),
          original(mine + "/x.bin"),
          store(home.kavex_dir() + "/quarantine", 0600, static_cast<uint32_t>(-1), static_cast<uint32_t>(-1)) {
        ::mkdir(mine.c_str(), 0755);
        std::ofstream(original) << threat;
        const struct timeval past[2] = {{1600000000, 0}, {1600000000, 0}};
        ::utimes(original.c_str(), past);
        pel::qu_file_t entry(original, false);
        store.to_quarantine(entry, false);
        stored = entry.current_path;
        record.status = entry.status;
        record.purpose = "restore";
        record.stored = *fileact::file_identity_t::of(stored);
        record.stored_mode = S_IFREG | 0600;
        record.stored_uid = other_uid;
        record.stored_gid = other_uid;
    }

    void write() const { std::ofstream(pel::qu_restore_record_t::name_for(stored)) << record.text(); }

    const std::string mine;
    const std::string original;
    pel::quarantine_t store;
    std::string stored;
    pel::qu_restore_record_t record;
};

class StartRestoreRecords : public ::testing::TestWithParam<restore_row_t> {};

TEST_P(StartRestoreRecords, AFileBesideTheTargetThatIsNotTheRestoresCopyStaysAndIsTold) {
    const restore_row_t& row = GetParam();
    user_engine_home_t home({});
    cut_restore_t cut(home);
    const std::string beside = cut.mine + "/" + row.beside;
    std::ofstream(beside) << thesis;
    std::ofstream(cut.mine + "/notes.txt") << notes;
    cut.record.staging = row.beside;
    if (row.identity == identity_t::the_files_own)
        cut.record.copy = fileact::file_identity_t::of(beside);
    else if (row.identity == identity_t::another_files)
        cut.record.copy = fileact::file_identity_t::of(cut.mine + "/notes.txt");
    // As the record stands once the copy is whole.
    cut.record.placed = cut.record.copy;
    cut.write();
    give_to_user(home.path);
    const std::string refusal = "cannot settle the restore of " + cut.stored + " - " + beside +
                                " - is no file the restore is known to have made - it is left as it is";

    EXPECT_TRUE(app_passes(
        home.path, {},
        [&] {
            ASSERT_TRUE(queue_drained());
            EXPECT_EQ(1, lines_equal_to(refusal)) << ::testing::PrintToString(journal_lines_naming(beside));
        },
        [&] { become_the_person(home.path); }));
    EXPECT_EQ(thesis, read_file(beside));
    EXPECT_EQ(std::vector<std::string>{cut.original}, quarantined(home.path));
}

INSTANTIATE_TEST_SUITE_P(Records, StartRestoreRecords, ::testing::ValuesIn(restore_rows),
                         [](const ::testing::TestParamInfo<restore_row_t>& info) {
                             return std::string(info.param.name);
                         });

// A restore to another file system cut once its copy was whole; the person
// then removed the copy and made a new file under the target's name, and
// the file system gave it the copy's inode number at once (ext4 does). The
// record names the copy by that number and by the copy's other fields, its
// size and time of change (the stored file's, long past) and its birth: the
// new file is not taken for the restored one. It stays as it is, the entry
// stays in the Quarantine, and nothing says it was restored.
TEST(StartRestoreRecords, ACopyReplacedByANewFileOfThePersonsAtItsInodeIsNotTakenForTheRestoredFile) {
    user_engine_home_t home({});
    cut_restore_t cut(home);
    std::ofstream(cut.original) << thesis;
    const fileact::file_identity_t persons = *fileact::file_identity_t::of(cut.original);
    // The copy as it was made, empty, a second after the stored file, and
    // once whole: at the inode number the person's file has now.
    fileact::file_identity_t made = cut.record.stored;
    made.device = persons.device;
    made.inode = persons.inode;
    made.born_seconds += 1;
    made.size = 0;
    made.mtime_seconds = made.born_seconds;
    made.mtime_nanoseconds = made.born_nanoseconds;
    fileact::file_identity_t whole = made;
    whole.size = cut.record.stored.size;
    whole.mtime_seconds = cut.record.stored.mtime_seconds;
    whole.mtime_nanoseconds = cut.record.stored.mtime_nanoseconds;
    cut.record.staging = ".kavex-pel.abcdefABCDEF";
    cut.record.copy = made;
    cut.record.placed = whole;
    cut.write();
    give_to_user(home.path);

    EXPECT_TRUE(app_passes(
        home.path, {},
        [&] {
            ASSERT_TRUE(queue_drained());
            for (const auto& m : pel::journal()->get_messages())
                EXPECT_EQ(std::string::npos, m.text.find("restored to")) << m.text;
        },
        [&] { become_the_person(home.path); }));
    EXPECT_EQ(thesis, read_file(cut.original));
    EXPECT_EQ(std::vector<std::string>{cut.original}, quarantined(home.path));
    EXPECT_EQ(threat, read_file(cut.stored));
}

} // namespace
