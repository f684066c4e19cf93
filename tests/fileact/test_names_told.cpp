// Every name an action gives a file is told before the file has it: the
// program run as root writes it into its report, so that whoever asked
// finds every name it made, however it ended. Each action is ended
// (SIGKILL) at each of its steps, with the names told into a report as the
// program run as root tells them; afterwards every name of ours in the
// file's folder and in the folder it is moved to is in the report, and the
// report reads.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "fileact/act_report.h"
#include "fileact/act_request.h"
#include "fileact/private_name.h"
#include "fileact/step_hook.h"
#include "fileact/unique_fd.h"
#include "fileact_fixture.h"

namespace {

using namespace fileact_test;

struct row_t {
    const char* name;
    fileact::act_kind_t kind;
    // The move's folder on another file system.
    bool across = false;
    // Where the action is ended; "" runs it to its end.
    const char* step;
};

std::ostream& operator<<(std::ostream& out, const row_t& row) { return out << row.name; }

const std::vector<row_t> table = {
    {"remove_set_aside", fileact::act_kind_t::remove, false, "set aside"},
    {"remove_unlinked", fileact::act_kind_t::remove, false, "unlinked"},
    {"remove_whole", fileact::act_kind_t::remove, false, ""},
    {"move_moved", fileact::act_kind_t::move, false, "moved"},
    {"move_whole", fileact::act_kind_t::move, false, ""},
    {"move_across_copied", fileact::act_kind_t::move, true, "copied"},
    {"move_across_set_aside", fileact::act_kind_t::move, true, "set aside"},
    {"move_across_unlinked", fileact::act_kind_t::move, true, "unlinked"},
    {"move_across_whole", fileact::act_kind_t::move, true, ""},
    {"replace_content_written", fileact::act_kind_t::replace, false, "content written"},
    {"replace_linked", fileact::act_kind_t::replace, false, "linked"},
    {"replace_exchanged", fileact::act_kind_t::replace, false, "exchanged"},
    {"replace_whole", fileact::act_kind_t::replace, false, ""},
};

class NamesTold : public ::testing::TestWithParam<row_t> {};

TEST_P(NamesTold, EveryNameOfOursIsInTheReportBeforeTheFileHasIt) {
    const row_t& row = GetParam();
    temp_dir_t dir;
    temp_dir_t other("/dev/shm");
    const std::string top = dir.path();
    make_dir(top + "/tmp", person, 0700);
    make_dir(top + "/a", 0, 0755);
    make_file(top + "/a/f", "virus", person, 0644);
    const std::string to_folder = (row.across ? other.path() : top + "/tmp") + "/moved";
    make_dir(to_folder, person, 0700);
    if (row.across) {
        ASSERT_NE(status_of(top).st_dev, status_of(other.path()).st_dev);
    }
    make_file(top + "/tmp/content", "cured", person, 0600);
    make_file(top + "/tmp/report", "", person, 0600);

    fileact::act_request_t r;
    r.kind = row.kind;
    r.report = top + "/tmp/report";
    r.path = top + "/a/f";
    r.judged = identity(r.path);
    r.owner = owner_of(r.path);
    if (row.kind == fileact::act_kind_t::replace)
        r.content = top + "/tmp/content";
    if (row.kind == fileact::act_kind_t::move) {
        r.to_folder = to_folder;
        r.to_name = "f";
    }

    // As kavex-file-act does, in a child that ends itself at the step.
    const pid_t pid = ::fork();
    if (pid == 0) {
        const std::string wanted = row.step;
        fileact::set_step_hook([wanted](const char* reached) {
            if (wanted == reached)
                ::raise(SIGKILL);
        });
        try {
            fileact::report_file_t report(r.report);
            // Told first, checked then: nothing has the name yet.
            const auto untaken = [](const std::string& folder, const std::string& name) {
                if (::faccessat(AT_FDCWD, (folder + "/" + name).c_str(), F_OK, AT_SYMLINK_NOFOLLOW) == 0)
                    _exit(3);
            };
            fileact::act_names_t names;
            names.before_aside = [&](const std::string& name) {
                report.write(fileact::aside_line(name));
                untaken(top + "/a", name);
            };
            names.before_unlink = [&](const std::string& name) { report.write(fileact::set_line(name)); };
            names.before_link = [&](const fileact::file_identity_t& made) { report.write(fileact::made_line(made)); };
            names.before_part = [&](const std::string& name) {
                report.write(fileact::part_line(name));
                untaken(to_folder, name);
            };
            report.write(fileact::report_line(fileact::perform(r, report.asker(), names)));
        } catch (...) {
            _exit(2);
        }
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(pid, ::waitpid(pid, &status, 0));
    if (*row.step) {
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "wait status " << status;
    } else {
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "wait status " << status;
    }

    const fileact::unique_fd_t fd(::open(r.report.c_str(), O_RDONLY | O_CLOEXEC));
    const auto read = fileact::read_report(fd.get());
    ASSERT_TRUE(read || *row.step);
    const fileact::told_names_t told = read ? read->names : fileact::told_names_t();
    EXPECT_EQ(!*row.step, read && read->outcome && read->outcome->done);
    const auto in = [](const std::vector<std::string>& names, const std::string& name) {
        return std::find(names.begin(), names.end(), name) != names.end();
    };
    for (const std::string& name : names_in(top + "/a")) {
        if (name == "f")
            continue;
        EXPECT_TRUE(fileact::is_private_name(name) && in(told.asides, name)) << "untold " << name;
    }
    for (const std::string& name : names_in(to_folder)) {
        if (name == "f") {
            // The copy has its name only once whole.
            EXPECT_EQ("virus", read_text(to_folder + "/f"));
            continue;
        }
        EXPECT_TRUE(fileact::is_private_name(name) && in(told.parts, name)) << "untold " << name;
    }
    // A new file of a replace is told before it has any name.
    if (row.kind == fileact::act_kind_t::replace && std::string(row.step) != "content written") {
        EXPECT_TRUE(told.made);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, NamesTold, ::testing::ValuesIn(table),
                         [](const ::testing::TestParamInfo<row_t>& info) { return std::string(info.param.name); });

} // namespace
