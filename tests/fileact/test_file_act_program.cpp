// The program run as root: it says what it did in the report file the
// asking program made and holds, an empty file of the person's, and writes
// into nothing else at that name (a link, a second name of another file, a
// file already written to or of another user), doing nothing at all then;
// nor on a bad command line. What it moves goes only into a folder of the
// person's and becomes theirs, with the Quarantine's mode; the new content
// it puts in a file's place is read only from a file of the person's.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <fstream>
#include <string>
#include <vector>

#include "fileact/act_report.h"
#include "fileact/act_request.h"
#include "fileact/unique_fd.h"
#include "fileact_fixture.h"

namespace {

using namespace fileact_test;

// Owns the judged files the person asks root to move.
constexpr uid_t other_user = 4243;

struct home_t {
    home_t() {
        make_dir(top() + "/tmp", person, 0700);
        make_dir(top() + "/a", 0, 0755);
        make_file(path(), "virus", person, 0644);
        make_file(content(), "cured", person, 0600);
    }
    std::string top() const { return dir.path(); }
    std::string path() const { return top() + "/a/f"; }
    std::string content() const { return top() + "/tmp/content"; }
    std::string report() const { return top() + "/tmp/report"; }
    // What the asking program makes before root is asked.
    void make_report() const { make_file(report(), "", person, 0600); }
    temp_dir_t dir;
};

std::vector<std::string> replace_args(const home_t& home, const fileact::file_identity_t& judged) {
    fileact::act_request_t r;
    r.kind = fileact::act_kind_t::replace;
    r.report = home.report();
    r.path = home.path();
    r.judged = judged;
    r.owner = owner_of(r.path);
    r.content = home.content();
    return fileact::request_args(r);
}

std::vector<std::string> move_args(const home_t& home, const std::string& to_folder) {
    fileact::act_request_t r;
    r.kind = fileact::act_kind_t::move;
    r.report = home.report();
    r.path = home.path();
    r.judged = identity(home.path());
    r.owner = owner_of(r.path);
    r.to_folder = to_folder;
    r.to_name = "f";
    return fileact::request_args(r);
}

// The report's last line; the lines before it name what the program made
// on its way (see act_report.h), and the whole reads.
std::string last_line(const std::string& report) {
    fileact::parse_report(report);
    const std::string::size_type end = report.empty() ? 0 : report.rfind('\n', report.size() - 2);
    return end == std::string::npos ? report : report.substr(end + 1);
}

std::string done_line(const std::string& path) {
    const fileact::file_identity_t now = identity(path);
    return "done " + std::to_string(now.device) + " " + std::to_string(now.inode) + " " + std::to_string(now.size) +
           " " + std::to_string(now.mtime_seconds) + " " + std::to_string(now.mtime_nanoseconds) + "\n";
}

TEST(FileActProgram, ReportsWhatItDidInTheFileThePersonMade) {
    home_t home;
    home.make_report();
    set_mtime(home.path(), -1, 999999999);
    EXPECT_EQ(0, run_program(replace_args(home, identity(home.path()))));
    EXPECT_EQ("cured", read_text(home.path()));
    EXPECT_EQ(done_line(home.path()), last_line(read_text(home.report())));
    const struct stat report = status_of(home.report());
    EXPECT_EQ(person, report.st_uid);
    EXPECT_EQ(0600u, report.st_mode & 07777);
}

TEST(FileActProgram, SaysWhyItDidNothing) {
    // Another time of change, or another birth: another file.
    for (const bool birth : {false, true}) {
        home_t home;
        home.make_report();
        fileact::file_identity_t judged = identity(home.path());
        long& nanoseconds = birth ? judged.born_nanoseconds : judged.mtime_nanoseconds;
        nanoseconds = (nanoseconds + 1) % 1000000000;
        EXPECT_EQ(1, run_program(replace_args(home, judged)));
        EXPECT_EQ("virus", read_text(home.path()));
        EXPECT_EQ("refused changed 0\n", read_text(home.report()));
    }
}

TEST(FileActProgram, WritesIntoNothingButAnEmptyReportOfThePersonsAndDoesNothingElse) {
    struct row_t {
        const char* name;
        // Puts something at the report's name.
        std::function<void(const home_t&)> put;
    };
    // Reports held locked by the test, as the asking program started again
    // holds one it claims.
    std::vector<fileact::unique_fd_t> held;
    const std::vector<row_t> table = {
        {"no file at the name", [](const home_t&) {}},
        {"an empty report of the person's held locked by another process",
         [&held](const home_t& h) {
             h.make_report();
             held.emplace_back(::open(h.report().c_str(), O_RDWR | O_CLOEXEC));
             ::flock(held.back().get(), LOCK_EX);
         }},
        {"a link to root's file",
         [](const home_t& h) { ::symlink((h.top() + "/a/root-only").c_str(), h.report().c_str()); }},
        {"a second name of root's file",
         [](const home_t& h) { ::link((h.top() + "/a/root-only").c_str(), h.report().c_str()); }},
        {"a file of the person's with a second name",
         [](const home_t& h) {
             h.make_report();
             ::link(h.report().c_str(), (h.top() + "/tmp/second").c_str());
         }},
        {"a report already written to",
         [](const home_t& h) { make_file(h.report(), done_line(h.path()), person, 0600); }},
        {"an empty file of another user's", [](const home_t& h) { make_file(h.report(), "", other_user, 0666); }},
        {"a folder", [](const home_t& h) { make_dir(h.report(), person, 0700); }},
        {"a fifo",
         [](const home_t& h) {
             ::mkfifo(h.report().c_str(), 0600);
             ::chown(h.report().c_str(), person, person);
         }},
    };
    for (const row_t& row : table) {
        SCOPED_TRACE(row.name);
        home_t home;
        make_file(home.top() + "/a/root-only", "", 0, 0600);
        row.put(home);
        const std::string before = exists_lstat(home.report()) && !S_ISDIR(status_of(home.report()).st_mode) &&
                                           !S_ISFIFO(status_of(home.report()).st_mode)
                                       ? read_text(home.report())
                                       : "";
        EXPECT_EQ(3, run_program(replace_args(home, identity(home.path()))));
        EXPECT_EQ("virus", read_text(home.path()));
        EXPECT_EQ("", read_text(home.top() + "/a/root-only"));
        if (exists_lstat(home.report()) && S_ISREG(status_of(home.report()).st_mode)) {
            EXPECT_EQ(before, read_text(home.report()));
        }
    }
    home_t home;
    home.make_report();
    EXPECT_EQ(2, run_program({"replace", home.report()}));
    // The identity without its birth, as the program's command line had it
    // before: not understood, nothing done.
    std::vector<std::string> short_of_birth = replace_args(home, identity(home.path()));
    short_of_birth.erase(short_of_birth.begin() + 8, short_of_birth.begin() + 10);
    EXPECT_EQ(2, run_program(short_of_birth));
    EXPECT_EQ("virus", read_text(home.path()));
    EXPECT_EQ("", read_text(home.report()));
}

TEST(FileActProgram, MovesOnlyIntoAFolderOfThePersonsAndAnotherUsersFileStaysTheirs) {
    struct row_t {
        const char* name;
        // The folder the file is to go to.
        std::function<std::string(const home_t&, const std::string& other_disk)> folder;
        int status;
        // "done", or how the report begins.
        std::string report;
    };
    const std::vector<row_t> table = {
        {"the person's folder", [](const home_t& h, const std::string&) { return h.top() + "/tmp/moved"; }, 0, "done"},
        {"the person's folder on another file system",
         [](const home_t&, const std::string& other_disk) { return other_disk + "/moved"; }, 0, "done"},
        {"a folder of root's",
         [](const home_t& h, const std::string&) {
             make_dir(h.top() + "/roots", 0, 0700);
             return h.top() + "/roots";
         },
         1, "refused interfered 0\n"},
        {"a link to the person's folder",
         [](const home_t& h, const std::string&) {
             ::symlink((h.top() + "/tmp/moved").c_str(), (h.top() + "/tmp/link").c_str());
             return h.top() + "/tmp/link";
         },
         1, "refused walk "},
        {"its name there taken",
         [](const home_t& h, const std::string&) {
             make_file(h.top() + "/tmp/moved/f", "taken", person, 0600);
             return h.top() + "/tmp/moved";
         },
         // The copy, whole, finds the name taken.
         1, "refused interfered 17\n"},
    };
    for (const row_t& row : table) {
        SCOPED_TRACE(row.name);
        home_t home;
        temp_dir_t other_disk("/dev/shm");
        make_dir(other_disk.path() + "/moved", person, 0700);
        make_dir(home.top() + "/tmp/moved", person, 0700);
        make_file(home.path(), "virus", other_user, 04755);
        set_xattr(home.path(), "user.kept", "a value");
        home.make_report();
        const std::string folder = row.folder(home, other_disk.path());
        EXPECT_EQ(row.status, run_program(move_args(home, folder)));
        const std::string report = read_text(home.report());
        if (row.report == "done") {
            const std::string moved = folder + "/f";
            EXPECT_FALSE(exists_lstat(home.path()));
            EXPECT_EQ("virus", read_text(moved));
            EXPECT_EQ(done_line(moved), last_line(report));
            // Its owner's still, readable by them alone.
            const struct stat st = status_of(moved);
            EXPECT_EQ(other_user, st.st_uid);
            EXPECT_EQ(other_user, st.st_gid);
            EXPECT_EQ(0600u, st.st_mode & 07777);
            // Root's record holds its attributes for the restore.
            EXPECT_EQ("<none>", xattr_of(moved, "user.kept"));
        } else {
            EXPECT_EQ(0u, last_line(report).rfind(row.report, 0)) << report;
            EXPECT_EQ("virus", read_text(home.path()));
            EXPECT_EQ(other_user, status_of(home.path()).st_uid);
            EXPECT_EQ(04755u, status_of(home.path()).st_mode & 07777);
        }
    }
}

// The backup root makes before a remove has the file's times, whoever's the
// file is: a restore from it gives the file back its own time of change.
TEST(FileActProgram, TheBackupOfARemoveHasTheFilesTimes) {
    for (const uid_t owner : {person, other_user}) {
        SCOPED_TRACE(owner);
        home_t home;
        make_file(home.path(), "virus", owner, 0640);
        set_mtime(home.path(), 1500000000, 123456789);
        home.make_report();
        fileact::act_request_t r;
        r.kind = fileact::act_kind_t::remove;
        r.report = home.report();
        r.path = home.path();
        r.judged = identity(home.path());
        r.owner = owner_of(r.path);
        r.to_folder = home.top() + "/tmp";
        r.to_name = "backup";
        EXPECT_EQ(0, run_program(fileact::request_args(r)));
        EXPECT_FALSE(exists_lstat(home.path()));
        const std::string backup = home.top() + "/tmp/backup";
        EXPECT_EQ("virus", read_text(backup));
        const struct stat st = status_of(backup);
        EXPECT_EQ(1500000000, st.st_mtim.tv_sec);
        EXPECT_EQ(123456789, st.st_mtim.tv_nsec);
    }
}

TEST(FileActProgram, ReadsTheNewContentOnlyFromAFileOfThePersons) {
    struct row_t {
        const char* name;
        std::function<void(const home_t&)> put;
        std::string report;
    };
    const std::vector<row_t> table = {
        {"root's file", [](const home_t& h) { make_file(h.content(), "root's own", 0, 0600); },
         "refused interfered 0\n"},
        {"a link to root's file",
         [](const home_t& h) {
             make_file(h.top() + "/a/root-only", "root's own", 0, 0600);
             ::unlink(h.content().c_str());
             ::symlink((h.top() + "/a/root-only").c_str(), h.content().c_str());
         },
         "refused read 40\n"},
        {"a second name of root's file",
         [](const home_t& h) {
             make_file(h.top() + "/a/root-only", "root's own", 0, 0600);
             ::unlink(h.content().c_str());
             ::link((h.top() + "/a/root-only").c_str(), h.content().c_str());
         },
         "refused interfered 0\n"},
    };
    for (const row_t& row : table) {
        SCOPED_TRACE(row.name);
        home_t home;
        home.make_report();
        row.put(home);
        EXPECT_EQ(1, run_program(replace_args(home, identity(home.path()))));
        EXPECT_EQ(row.report, read_text(home.report()));
        EXPECT_EQ("virus", read_text(home.path()));
    }
}

} // namespace
