// Root's program run to finish what an earlier run of it left in a file's
// folder: it takes only private names of that folder, each unlinked only
// while it holds the judged file or root's own new file, and says in its
// report the judged file it found before it unlinks it. Anything else on
// the command line is refused before anything is done.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "fileact/act_report.h"
#include "fileact/finish_request.h"
#include "fileact/roots_records.h"
#include "fileact_fixture.h"

namespace {

using namespace fileact_test;

const std::string aside = ".kavex-pel.aaaaaaaaaaaa";
const std::string copy = ".kavex-pel.bbbbbbbbbbbb";

// Another user's folder, where the earlier run left the judged file at one
// private name and its new file at another, as root's record of it says
// (written here as root's program writes it); the person's empty report.
struct left_t {
    left_t() {
        make_dir(top() + "/tmp", person, 0700);
        make_dir(folder(), 4243, 0755);
        make_file(at(aside), "virus", 4243, 0644);
        make_file(at(copy), "cured", 4243, 0644);
        make_file(path(), "new at the path", 4243, 0644);
        make_file(report(), "", person, 0600);
        record.kind = fileact::act_kind_t::replace;
        record.asker = person;
        record.path = path();
        const struct stat st = status_of(folder());
        record.folder_device = st.st_dev;
        record.folder_inode = st.st_ino;
        record.judged = identity(at(aside));
        record.made = identity(at(copy));
        record.asides = {aside, copy};
        record.uid = 4243;
        record.gid = 4243;
        record.mode = 0644;
    }
    ~left_t() {
        if (!recorded.empty())
            fileact::roots_records_t(person).drop(recorded);
    }
    void keep_record() { recorded = fileact::roots_records_t(person).add(record); }
    std::string top() const { return dir.path(); }
    std::string folder() const { return top() + "/others"; }
    std::string at(const std::string& name) const { return folder() + "/" + name; }
    std::string path() const { return at("f"); }
    std::string report() const { return top() + "/tmp/report"; }
    fileact::finish_request_t request(const std::vector<std::string>& names) const {
        fileact::finish_request_t r;
        r.report = report();
        r.path = path();
        r.judged = identity(at(aside));
        r.made = identity(at(copy));
        r.names = names;
        return r;
    }
    temp_dir_t dir;
    fileact::roots_record_t record;
    std::string recorded;
};

TEST(FinishRequest, ReadsBackWhatItWrites) {
    fileact::finish_request_t r;
    r.report = "/t/report";
    r.path = "/t/a/f";
    r.judged.device = 1;
    r.judged.inode = 2;
    r.judged.size = 3;
    r.judged.mtime_seconds = -4;
    r.judged.mtime_nanoseconds = 5;
    r.judged.born_seconds = 6;
    r.judged.born_nanoseconds = 7;
    r.names = {aside, copy};
    for (const bool made : {false, true}) {
        if (made)
            r.made = r.judged;
        const fileact::finish_request_t back = fileact::parse_finish(fileact::finish_args(r));
        EXPECT_EQ(r.report, back.report);
        EXPECT_EQ(r.path, back.path);
        EXPECT_TRUE(r.judged == back.judged);
        EXPECT_EQ(made, static_cast<bool>(back.made));
        if (made) {
            EXPECT_TRUE(back.made->same_content(r.judged));
        }
        EXPECT_EQ(r.names, back.names);
    }
}

TEST(FinishRequest, RefusesAnyOtherCommandLine) {
    fileact::finish_request_t r;
    r.report = "/t/report";
    r.path = "/t/a/f";
    r.names = {aside};
    const std::vector<std::string> good = fileact::finish_args(r);
    const auto with = [&good](std::size_t at, const std::string& word) {
        std::vector<std::string> args = good;
        args[at] = word;
        return args;
    };
    std::vector<std::string> no_name = good;
    no_name.pop_back();
    std::vector<std::string> too_many = good;
    for (int i = 0; i < 8; ++i)
        too_many.push_back(".kavex-pel." + std::string(12, static_cast<char>('c' + i)));
    std::vector<std::string> twice = good;
    twice.push_back(aside);
    std::vector<std::string> short_made = good;
    short_made[10] = "1";
    const std::vector<std::pair<const char*, std::vector<std::string>>> table = {
        {"no name", no_name},
        {"more names than an action tells", too_many},
        {"a name twice", twice},
        {"a name of the person's choosing", with(11, "f")},
        {"a path as a name", with(11, "../f")},
        {"a private name in another folder", with(11, "x/" + aside)},
        {"a private name too short", with(11, ".kavex-pel.aaa")},
        {"a made file without its numbers", short_made},
        {"another kind", with(0, "remove")},
        {"a number that is no number", with(4, "1x")},
        {"nanoseconds out of range", with(7, "1000000000")},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.first);
        EXPECT_EQ("usage", refusal_of([&row] { fileact::parse_finish(row.second); }));
    }
    EXPECT_EQ("none", refusal_of([&good] { fileact::parse_finish(good); }));
}

TEST(FinishRequest, UnlinksOnlyTheJudgedFileAndRootsCopyAtTheNamesGiven) {
    left_t left;
    // A name root took, and something else is at it now.
    const std::string other = ".kavex-pel.cccccccccccc";
    make_file(left.at(other), "somebody's", 4243, 0644);
    left.record.asides.push_back(other);
    left.keep_record();
    EXPECT_EQ(0, run_program(fileact::finish_args(left.request({aside, copy, other}))));
    EXPECT_FALSE(exists_lstat(left.at(aside)));
    EXPECT_FALSE(exists_lstat(left.at(copy)));
    // Neither the judged file nor root's copy: it stays, and so does the
    // file at the path.
    EXPECT_EQ("somebody's", read_text(left.at(other)));
    EXPECT_EQ("new at the path", read_text(left.path()));
    const fileact::act_report_t report = fileact::parse_report(read_text(left.report()));
    EXPECT_TRUE(report.names.set);
    EXPECT_EQ(std::vector<std::string>{aside}, report.names.asides);
    ASSERT_TRUE(report.outcome);
    EXPECT_TRUE(report.outcome->done);
    // Done: root's record of it goes, and the same request finds none.
    EXPECT_TRUE(fileact::roots_records_t(person).of_path(left.path()).empty());
    left.recorded.clear();
}

TEST(FinishRequest, LeavesAFileThatIsNoLongerAsTheEarlierRunLeftIt) {
    left_t left;
    left.keep_record();
    const fileact::finish_request_t request = left.request({aside, copy});
    // Written to since, and another file put at the copy's name.
    write_text(left.at(aside), "virus, and more");
    ASSERT_EQ(0, ::unlink(left.at(copy).c_str()));
    make_file(left.at(copy), "cured", 4243, 0644);
    // At a freed inode, the size it had: only its time tells.
    set_mtime(left.at(copy), 1, 0);
    EXPECT_EQ(0, run_program(fileact::finish_args(request)));
    EXPECT_EQ("virus, and more", read_text(left.at(aside)));
    EXPECT_EQ("cured", read_text(left.at(copy)));
    EXPECT_FALSE(fileact::parse_report(read_text(left.report())).names.set);
}

TEST(FinishRequest, ReachesTheFolderOnlyWithoutFollowingALink) {
    left_t left;
    left.keep_record();
    const std::string through = left.top() + "/through";
    ASSERT_EQ(0, ::symlink(left.folder().c_str(), through.c_str()));
    fileact::finish_request_t request = left.request({aside, copy});
    request.path = through + "/f";
    left.record.path = request.path;
    left.keep_record();
    EXPECT_EQ(1, run_program(fileact::finish_args(request)));
    EXPECT_TRUE(exists_lstat(left.at(aside)));
    EXPECT_TRUE(exists_lstat(left.at(copy)));
    EXPECT_EQ(0u, read_text(left.report()).rfind("refused walk ", 0)) << read_text(left.report());
}

TEST(FinishRequest, WritesOnlyIntoAnEmptyReportOfThePersons) {
    left_t left;
    left.keep_record();
    ASSERT_EQ(0, ::unlink(left.report().c_str()));
    make_file(left.report(), "", 4243, 0600);
    EXPECT_EQ(3, run_program(fileact::finish_args(left.request({aside, copy}))));
    EXPECT_TRUE(exists_lstat(left.at(aside)));
    EXPECT_TRUE(exists_lstat(left.at(copy)));
}

} // namespace

namespace {

// What the request names and root's own record of the action do not agree
// on, root's program refuses whole: nothing at any name is touched, whoever
// made it.
TEST(FinishRequest, TakesNothingItsOwnRecordDoesNotShow) {
    struct row_t {
        const char* name;
        // Changes what root recorded (or keeps none), and the request.
        std::function<void(left_t&, fileact::finish_request_t&)> differ;
        std::string report;
    };
    const std::vector<row_t> table = {
        {"no record at all: another user's private-looking files",
         [](left_t& l, fileact::finish_request_t&) { l.record.path.clear(); }, "refused unrecorded 0\n"},
        {"a name root never took", [](left_t& l, fileact::finish_request_t&) { l.record.asides = {aside}; },
         "refused unrecorded 0\n"},
        {"another judged file", [](left_t& l, fileact::finish_request_t&) { l.record.judged.inode += 1; },
         "refused unrecorded 0\n"},
        {"another new file", [](left_t& l, fileact::finish_request_t&) { l.record.made = boost::none; },
         "refused unrecorded 0\n"},
        {"another person's action", [](left_t& l, fileact::finish_request_t&) { l.record.asker = 4243; },
         "refused unrecorded 0\n"},
        {"another path", [](left_t& l, fileact::finish_request_t&) { l.record.path = l.at("g"); },
         "refused unrecorded 0\n"},
        {"the done action's record, which only a restore needs",
         [](left_t& l, fileact::finish_request_t&) { l.record.done = true; }, "refused unrecorded 0\n"},
        {"another folder put at the folder's name since",
         [](left_t& l, fileact::finish_request_t&) {
             const std::string moved = l.folder() + "-was";
             ASSERT_EQ(0, ::rename(l.folder().c_str(), moved.c_str()));
             make_dir(l.folder(), 4243, 0755);
             for (const std::string& name : {aside, copy, std::string("f")})
                 ASSERT_EQ(0, ::rename((moved + "/" + name).c_str(), l.at(name).c_str()));
         },
         "refused interfered 0\n"},
    };
    for (const row_t& row : table) {
        SCOPED_TRACE(row.name);
        left_t left;
        fileact::finish_request_t request = left.request({aside, copy});
        row.differ(left, request);
        std::string others;
        if (left.record.asker != person)
            others = fileact::roots_records_t(left.record.asker).add(left.record);
        else if (!left.record.path.empty())
            left.keep_record();
        EXPECT_EQ(1, run_program(fileact::finish_args(request)));
        if (!others.empty())
            fileact::roots_records_t(left.record.asker).drop(others);
        EXPECT_EQ(row.report, read_text(left.report()));
        EXPECT_EQ("virus", read_text(left.at(aside)));
        EXPECT_EQ("cured", read_text(left.at(copy)));
        EXPECT_EQ("new at the path", read_text(left.path()));
    }
}

} // namespace
