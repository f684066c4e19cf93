// A process ended at any step of an action leaves in the file's folder only
// what its caller can find again: a new file being written has no name
// until right before its exchange, and then the name the caller gave; a
// file on its way out has the name the caller gave. And the program run as
// root finishes its step whatever the person's session sends it meanwhile.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "fileact/act_report.h"
#include "fileact/act_request.h"
#include "fileact/file_content.h"
#include "fileact/remove_entry.h"
#include "fileact/replace_entry.h"
#include "fileact/step_hook.h"
#include "fileact/unique_fd.h"
#include "fileact_fixture.h"

namespace {

using namespace fileact_test;

const std::string temp = ".kavex-pel.givenTemp000";

// Runs `act` in a child that SIGKILLs itself at `step`; true when it died so.
template <typename Act>
bool killed_at(const char* step, const Act& act) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        const std::string wanted = step;
        fileact::set_step_hook([wanted](const char* reached) {
            if (wanted == reached)
                ::raise(SIGKILL);
        });
        try {
            act();
        } catch (...) {
        }
        _exit(0);
    }
    int status = 0;
    return ::waitpid(pid, &status, 0) == pid && WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

TEST(CutOffSteps, ANewFileHasNoNameUntilRightBeforeItsExchange) {
    const struct {
        const char* step;
        // The folder's names afterwards, and what each holds.
        std::vector<std::string> names;
        std::vector<std::string> contents;
    } table[] = {
        {"content written", {"f"}, {"virus"}},
        {"linked", {temp, "f"}, {"cured", "virus"}},
        {"exchanged", {temp, "f"}, {"virus", "cured"}},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.step);
        temp_dir_t dir;
        const std::string folder = dir.path() + "/a";
        make_dir(folder, person, 0755);
        make_file(folder + "/f", "virus", person, 0644);
        const fileact::file_identity_t judged = identity(folder + "/f");
        fileact::act_names_t names;
        names.aside = temp;
        ASSERT_TRUE(killed_at(row.step, [&] {
            fileact::replace_entry(
                folder + "/f", judged, [](int fd) { fileact::write_all(fd, "cured"); }, names);
        }));
        ASSERT_EQ(row.names, names_in(folder));
        for (std::size_t i = 0; i < row.names.size(); ++i)
            EXPECT_EQ(row.contents[i], read_text(folder + "/" + row.names[i])) << row.names[i];
    }
}

TEST(CutOffSteps, AFileOnItsWayOutHasTheNameItsCallerGave) {
    temp_dir_t dir;
    const std::string folder = dir.path() + "/a";
    make_dir(folder, person, 0755);
    make_file(folder + "/f", "virus", person, 0644);
    const fileact::file_identity_t judged = identity(folder + "/f");
    fileact::act_names_t names;
    names.aside = temp;
    ASSERT_TRUE(killed_at("set aside", [&] { fileact::remove_entry(folder + "/f", judged, names); }));
    ASSERT_EQ(std::vector<std::string>{temp}, names_in(folder));
    EXPECT_EQ("virus", read_text(folder + "/" + temp));
}

// The signals a terminal's hang-up, su passing its own end on, or the
// person's keys send; each would end a program that did not block it.
TEST(CutOffSteps, RootsProgramFinishesItsStepWhateverTheSessionSends) {
    temp_dir_t dir;
    const std::string top = dir.path();
    make_dir(top + "/tmp", person, 0700);
    make_dir(top + "/a", 0, 0755);
    make_file(top + "/a/f", "virus", person, 0644);
    // Long enough to copy that the signals fall inside the step.
    const std::string cured(64 << 20, 'c');
    make_file(top + "/tmp/content", cured, person, 0600);
    fileact::act_request_t r;
    r.kind = fileact::act_kind_t::replace;
    r.report = top + "/tmp/report";
    r.path = top + "/a/f";
    r.judged = identity(r.path);
    r.owner = owner_of(r.path);
    r.content = top + "/tmp/content";
    std::vector<std::string> args = {KAVEX_FILE_ACT_PROGRAM};
    for (const std::string& a : fileact::request_args(r))
        args.push_back(a);
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(&a[0]);
    argv.push_back(nullptr);

    // The report the asking program makes for it.
    make_file(r.report, "", person, 0600);
    const int watch = ::inotify_init1(IN_CLOEXEC);
    ASSERT_LE(0, watch);
    ASSERT_LE(0, ::inotify_add_watch(watch, r.report.c_str(), IN_OPEN));
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::execv(argv[0], argv.data());
        _exit(127);
    }
    // The report is opened before anything is done: from then on it acts.
    pollfd opened = {watch, POLLIN, 0};
    ASSERT_EQ(1, ::poll(&opened, 1, 120 * 1000)) << "the report was never opened";
    alignas(inotify_event) char buf[4096];
    ASSERT_LT(0, ::read(watch, buf, sizeof buf));
    ::close(watch);
    ::kill(pid, SIGSTOP);
    for (const int s : {SIGHUP, SIGTERM, SIGINT, SIGQUIT, SIGPIPE, SIGTSTP})
        ::kill(pid, s);
    ::kill(pid, SIGCONT);
    int status = 0;
    ASSERT_EQ(pid, ::waitpid(pid, &status, 0));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "wait status " << status;
    const fileact::unique_fd_t report(::open(r.report.c_str(), O_RDONLY | O_CLOEXEC));
    const auto read = fileact::read_report(report.get());
    ASSERT_TRUE(read && read->outcome && read->outcome->done);
    // A report names the file by what a rename leaves as it was.
    EXPECT_TRUE(read->outcome->done->same_content(identity(r.path)));
    EXPECT_TRUE(read_text(r.path) == cured);
    EXPECT_EQ(std::vector<std::string>{"f"}, names_in(top + "/a"));
}

} // namespace
