// Records of file actions an earlier run left, as the next start finds them,
// in the running program as an ordinary user: a record it cannot read keeps
// every file it may name and is told; a record naming a huge content file,
// or a device that never ends, is settled with the program's memory as it
// was; and many records, the program ended in the middle of settling them,
// are each told exactly once by the start after.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app_child.h"
#include "base/folder_names.h"
#include "fields_kept.h"
#include "fileact/step_hook.h"
#include "quarantined.h"
#include "result_lists.h"
#include "threats/action_record.h"
#include "user_engine_home.h"

namespace {

using namespace app_test;
using kavex_test::names_in;
using pel_test::read_file;

const std::string content = "head KAVEX-TEST-INFECTED tail\n";

// The largest the program's memory may grow to while it settles a record
// whose files are a gigabyte each: far below what reading them would take.
const long most_kilobytes = 1L << 20;

// The program's peak of resident memory so far.
long peak_kilobytes() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stol(line.substr(6));
    return -1;
}

// A record as the program's first version of them wrote it, which every
// version reads: without the fields of the second.
std::string first_version_text(const pel_actions::action_record_t& record) {
    return kavex_test::fields_kept(pel_actions::action_record_text(record), "kavex-pel action 1\n",
                                   [](const std::string& key) {
                                       return key != "part" && key != "set" && key != "quarantine" && key != "roots" &&
                                              key != "told" && key != "others" && key != "capabilities" &&
                                              key != "owned" && key != "rows_own" && key != "rows_report";
                                   });
}

struct left_home_t {
    left_home_t() : home({}) {
        for (const std::string& d : {tmp(), actions()})
            ::mkdir(d.c_str(), 0700);
        ::mkdir(folder().c_str(), 0755);
    }
    std::string tmp() const { return home.kavex_dir() + "/tmp"; }
    std::string actions() const { return tmp() + "/actions"; }
    std::string folder() const { return home.top.path() + "/mine"; }

    void write_record(const std::string& name, const std::string& text) const {
        std::ofstream(actions() + "/" + name) << text;
    }
    // A record of the person's own action on `path`.
    pel_actions::action_record_t record_of(const std::string& path, fileact::act_kind_t kind) const {
        pel_actions::action_record_t r;
        r.result = pel::file_result_t(path, pel::file_result_t::src_scanner, path + " infected with Test.Kavex.Virus\n",
                                      1, kavex::ipc::action_status_nothing);
        r.request.kind = kind;
        r.request.path = path;
        r.request.judged = *pel::file_identity_t::of(path);
        return r;
    }

    user_engine_home_t home;
};

// The start after, as the person.
void as_the_person(const std::string& home) {
    const char* key = std::getenv("XAUTHORITY");
    if (key) {
        const std::string own = home + "/.Xauthority";
        std::ofstream(own) << read_file(key);
        if (::chown(own.c_str(), kavex_test::other_uid, kavex_test::other_uid) != 0)
            _exit(body_failed);
        setenv("XAUTHORITY", own.c_str(), 1);
    }
    if (setgid(kavex_test::other_uid) != 0 || setuid(kavex_test::other_uid) != 0)
        _exit(body_failed);
}

TEST(LeftRecords, ARecordTheStartCannotReadKeepsEveryFileItMayNameAndIsTold) {
    left_home_t left;
    // A record of another version, and one with a damaged byte, beside the
    // backup one of them names (the only copy of a removed file).
    left.write_record("action.abcdefABCDEF", "kavex-pel action 9\nwho 6\nperson\n");
    const pel_actions::action_record_t good = [&] {
        const std::string path = left.folder() + "/gone.bin";
        std::ofstream(path) << content;
        pel_actions::action_record_t r = left.record_of(path, fileact::act_kind_t::remove);
        r.backup = "kavex-pel.Bk0001";
        ::unlink(path.c_str());
        return r;
    }();
    std::string damaged = first_version_text(good);
    damaged[damaged.find("who 6")] = 'W';
    left.write_record("action.0123456789ab", damaged);
    std::ofstream(left.tmp() + "/kavex-pel.Bk0001") << content;
    std::ofstream(left.tmp() + "/kavex-pel.Rp0001").flush();
    app_test::give_to_user(left.home.path);
    const std::string actions = left.actions();

    EXPECT_TRUE(app_passes(
        left.home.path, {},
        [&] {
            ASSERT_TRUE(queue_drained());
            for (const char* name : {"action.abcdefABCDEF", "action.0123456789ab"}) {
                const std::string where = actions + "/" + name;
                int told = 0;
                for (const auto& m : pel::journal()->get_messages())
                    if (m.text.find(where) != std::string::npos &&
                        m.text.find("an action on a file was left unsettled: its record cannot be read") == 0)
                        ++told;
                EXPECT_EQ(1, told) << where;
            }
        },
        [&] { as_the_person(left.home.path); }));
    // Every file a record may name stays, and so do the records.
    EXPECT_EQ(content, read_file(left.tmp() + "/kavex-pel.Bk0001"));
    EXPECT_TRUE(std::filesystem::exists(left.tmp() + "/kavex-pel.Rp0001"));
    EXPECT_EQ((std::vector<std::string>{"action.0123456789ab", "action.abcdefABCDEF"}), names_in(actions));
}

// A record of a move, written by a process of the person's, whose folder of
// the move is a link to a folder of theirs with the file it names: the next
// start takes nothing through the link, says so, and the file stays.
TEST(LeftRecords, AMoveWhoseFolderIsALinkTakesNothingThroughIt) {
    left_home_t left;
    const std::string docs = left.home.path + "/docs";
    ::mkdir(docs.c_str(), 0755);
    const std::string important = docs + "/important.txt";
    std::ofstream(important) << "the person's work\n";
    const std::string path = left.folder() + "/threat.bin";
    std::ofstream(path) << content;
    pel_actions::action_record_t r = left.record_of(path, fileact::act_kind_t::move);
    const std::string moved = left.tmp() + "/kavex-pel-moved.Link00";
    ASSERT_EQ(0, ::symlink(docs.c_str(), moved.c_str()));
    r.request.to_folder = moved;
    r.request.to_name = "important.txt";
    r.request.judged = *pel::file_identity_t::of(important);
    r.aside = ".kavex-pel.abcdefLINK00";
    left.write_record("action.abcdefLINK00", pel_actions::action_record_text(r));
    app_test::give_to_user(left.home.path);
    app_test::give_to_user(left.folder());

    EXPECT_TRUE(app_passes(
        left.home.path, {},
        [&] {
            ASSERT_TRUE(queue_drained());
            EXPECT_EQ((std::vector<std::string>{"cannot move file " + path + " - " + moved +
                                                " - is a link or no folder of the program's own"}),
                      journal_lines_naming(path));
        },
        [&] { as_the_person(left.home.path); }));
    EXPECT_EQ("the person's work\n", read_file(important));
    EXPECT_EQ(content, read_file(path));
    EXPECT_TRUE(quarantined(left.home.path).empty());
}

// Root's cure, its program ended after its new file took the file's place
// and before it said done: whether the file at the path holds what root was given is
// read a piece at a time, and a content file that is not a file of ours is
// not read at all.
TEST(LeftRecords, AContentFileIsComparedAPieceAtATimeAndOnlyAFileOfOurs) {
    struct row_t {
        const char* name;
        // The content the record names: "" for a scratch file of a gigabyte.
        std::string content;
        std::string journal;
    };
    const std::vector<row_t> table = {
        {"a gigabyte", "", "<path> - cured while the program was not running"},
        {"/dev/zero", "/dev/zero", "cannot cure <path> - the file changed while it was being cured"},
    };
    for (const row_t& row : table) {
        SCOPED_TRACE(row.name);
        left_home_t left;
        const std::string path = left.folder() + "/big.bin";
        std::ofstream(path) << content;
        pel_actions::action_record_t r = left.record_of(path, fileact::act_kind_t::replace);
        r.as_root = true;
        // Root's new file, a gigabyte of zeros (without blocks on the disk),
        // now at the path, and the content it was given.
        const std::string placed = left.folder() + "/.placed";
        std::ofstream(placed).flush();
        ASSERT_EQ(0, ::truncate(placed.c_str(), 1L << 30));
        ASSERT_EQ(0, ::rename(placed.c_str(), path.c_str()));
        r.request.content = row.content.empty() ? left.tmp() + "/kavex-pel.Cn0001" : row.content;
        if (row.content.empty()) {
            std::ofstream(r.request.content).flush();
            ASSERT_EQ(0, ::truncate(r.request.content.c_str(), 1L << 30));
        }
        r.request.report = left.tmp() + "/kavex-pel.Rp0001";
        const pel::file_identity_t made = *pel::file_identity_t::of(path);
        r.made = std::make_pair(static_cast<uint64_t>(made.device), static_cast<uint64_t>(made.inode));
        left.write_record("action.abcdefABCDEF", first_version_text(r));
        app_test::give_to_user(left.home.path);
        app_test::give_to_user(left.folder());

        EXPECT_TRUE(app_passes(
            left.home.path, {},
            [&] {
                ASSERT_TRUE(queue_drained());
                const std::vector<std::string> said = journal_lines_naming(path);
                EXPECT_EQ(1, std::count(said.begin(), said.end(), with_path(row.journal, path)))
                    << ::testing::PrintToString(said);
                EXPECT_GT(most_kilobytes, peak_kilobytes());
            },
            [&] { as_the_person(left.home.path); }));
    }
}

// The program ended at the first end it told, among ten records of moves
// whose file reached the person's temporary folder: the start after tells
// each once, and each file is in the Quarantine once.
TEST(LeftRecords, RecordsSettledWhenTheStartIsEndedAreEachToldOnce) {
    left_home_t left;
    std::vector<std::string> paths;
    for (int i = 0; i < 10; ++i) {
        const std::string path = left.folder() + "/moved" + std::to_string(i) + ".bin";
        std::ofstream(path) << content << i;
        pel_actions::action_record_t r = left.record_of(path, fileact::act_kind_t::move);
        const std::string moved = left.tmp() + "/kavex-pel-moved.Mv000" + std::to_string(i);
        ::mkdir(moved.c_str(), 0700);
        r.request.to_folder = moved;
        r.request.to_name = "moved" + std::to_string(i) + ".bin";
        r.aside = ".kavex-pel.abcdefABCDE" + std::to_string(i);
        ASSERT_EQ(0, ::rename(path.c_str(), (moved + "/" + r.request.to_name).c_str()));
        left.write_record("action.abcdefABCDE" + std::to_string(i), first_version_text(r));
        paths.push_back(path);
    }
    app_test::give_to_user(left.home.path);
    app_test::give_to_user(left.folder());

    const int first = run_app(
        left.home.path, {}, [] { ADD_FAILURE() << "the start was not ended while it settled"; },
        [&] {
            as_the_person(left.home.path);
            fileact::set_step_hook([](const char* step) {
                if (std::string(step) == "told")
                    ::kill(::getpid(), SIGKILL);
            });
        });
    EXPECT_TRUE(WIFSIGNALED(first) && WTERMSIG(first) == SIGKILL) << "wait status " << first;

    EXPECT_TRUE(app_passes(
        left.home.path, {},
        [&] {
            ASSERT_TRUE(queue_drained());
            for (const std::string& path : paths) {
                const std::vector<std::string> said = journal_lines_naming(path);
                EXPECT_EQ((std::vector<std::string>{path + " - moved to Quarantine"}), said);
                EXPECT_EQ("moved", action_of(list_rows("Results"), path));
            }
        },
        [&] { as_the_person(left.home.path); }));
    const std::vector<std::string> stored = quarantined(left.home.path);
    for (const std::string& path : paths)
        EXPECT_EQ(1, std::count(stored.begin(), stored.end(), path)) << path;
    // Nothing of the actions is left in the person's temporary folder.
    for (const std::string& name : names_in(left.tmp())) {
        EXPECT_NE("actions", name);
        EXPECT_NE(0u, name.rfind("kavex-pel", 0)) << name;
    }
}

} // namespace
