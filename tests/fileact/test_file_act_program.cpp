// The program run as root: it says what it did in a report it makes
// itself, exclusively, owned by the person who asked; a report that exists
// already, or a bad command line, and it does nothing at all.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "fileact/act_request.h"
#include "fileact_fixture.h"

namespace {

using namespace fileact_test;

int run_program(const std::vector<std::string>& args) {
    std::vector<std::string> all = {KAVEX_FILE_ACT_PROGRAM};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : all)
        argv.push_back(&a[0]);
    argv.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::execv(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
}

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
    temp_dir_t dir;
};

std::vector<std::string> replace_args(const home_t& home, const fileact::file_identity_t& judged) {
    fileact::act_request_t r;
    r.kind = fileact::act_kind_t::replace;
    r.report = home.report();
    r.path = home.path();
    r.judged = judged;
    r.content = home.content();
    return fileact::request_args(r);
}

TEST(FileActProgram, ReportsWhatItDidInAFileOfThePersons) {
    home_t home;
    set_mtime(home.path(), -1, 999999999);
    EXPECT_EQ(0, run_program(replace_args(home, identity(home.path()))));
    EXPECT_EQ("cured", read_text(home.path()));
    const fileact::file_identity_t now = identity(home.path());
    EXPECT_EQ("done " + std::to_string(now.device) + " " + std::to_string(now.inode) + " 5 " +
                  std::to_string(now.mtime_seconds) + " " + std::to_string(now.mtime_nanoseconds) + "\n",
              read_text(home.report()));
    const struct stat report = status_of(home.report());
    EXPECT_EQ(person, report.st_uid);
    EXPECT_EQ(0600u, report.st_mode & 07777);
}

TEST(FileActProgram, SaysWhyItDidNothing) {
    // Another time of change, or another birth: another file.
    for (const bool birth : {false, true}) {
        home_t home;
        fileact::file_identity_t judged = identity(home.path());
        long& nanoseconds = birth ? judged.born_nanoseconds : judged.mtime_nanoseconds;
        nanoseconds = (nanoseconds + 1) % 1000000000;
        EXPECT_EQ(1, run_program(replace_args(home, judged)));
        EXPECT_EQ("virus", read_text(home.path()));
        EXPECT_EQ("refused changed 0\n", read_text(home.report()));
    }
}

TEST(FileActProgram, DoesNothingWithoutAReportOfItsOwn) {
    home_t home;
    // A report there already, or a link at its name: nothing is done.
    write_text(home.report(), "");
    EXPECT_EQ(3, run_program(replace_args(home, identity(home.path()))));
    ::unlink(home.report().c_str());
    make_file(home.top() + "/a/root-only", "root's own", 0, 0600);
    ASSERT_EQ(0, ::symlink((home.top() + "/a/root-only").c_str(), home.report().c_str()));
    EXPECT_EQ(3, run_program(replace_args(home, identity(home.path()))));
    EXPECT_EQ("root's own", read_text(home.top() + "/a/root-only"));
    EXPECT_EQ("virus", read_text(home.path()));
    EXPECT_EQ(2, run_program({"replace", home.report()}));
    // The identity without its birth, as the program's command line had it
    // before: not understood, nothing done.
    std::vector<std::string> short_of_birth = replace_args(home, identity(home.path()));
    short_of_birth.erase(short_of_birth.begin() + 8, short_of_birth.begin() + 10);
    EXPECT_EQ(2, run_program(short_of_birth));
    EXPECT_EQ("virus", read_text(home.path()));
}

} // namespace
