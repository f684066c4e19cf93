// Every child the program starts begins with every signal at its default
// and none blocked, as if a shell had started it, although the program's
// threads block SIGPIPE and SIGALRM and the program ignores SIGPIPE (and,
// started under nohup, SIGHUP). Each row's child tells what /proc says of
// its own signals, or is looked at there.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "base/child_exit.h"
#include "base/env_guard.h"
#include "base/file_util.h"
#include "base/open_url.h"
#include "base/pel_process.h"
#include "base/pel_process_async.h"
#include "base/pel_process_bounded.h"
#include "base/pel_system.h"
#include "base/signals_at_start.h"
#include "base/temp_dir.h"
#include "eventually.h"
#include "kavexdc/kavexd_process.h"
#include "runner/child_start.h"

namespace {

// What a child says of its own signals: grep itself, not through a shell,
// which would clear what it was given blocked before anything could look.
const std::vector<std::string> report = {"grep", "-E", "^Sig(Blk|Ign)", "/proc/self/status"};
const char* const at_default = "SigBlk:\t0000000000000000\nSigIgn:\t0000000000000000\n";

struct runner_row_t {
    const char* name;
    // Runs the child; gives what it reported. `dir` is the row's own.
    std::function<std::string(const temp_dir_t& dir)> run;
};

} // namespace

TEST(ChildSignals, EveryRunnersChildStartsWithEverySignalAtItsDefault) {
    const runner_row_t rows[] = {
        // Run through a shell, by design: the blocked ones are the shell's
        // to clear, the ignored ones stay as given.
        {"the shell runner (updater, root commands)",
         [](const temp_dir_t& dir) {
             pel::pel_process_t run("grep -E '^Sig(Blk|Ign)' /proc/self/status > '" + dir / "part" + "' && mv '" +
                                    dir / "part" + "' '" + dir / "sigs" + "'");
             run.start(false);
             EXPECT_TRUE(kavex_test::eventually([&] { return exists_lstat(dir / "sigs"); }));
             return exists_lstat(dir / "sigs") ? read_text(dir / "sigs") : std::string();
         }},
        {"a synchronous run", [](const temp_dir_t&) { return pel::get_output("grep", report); }},
        {"an asynchronous run (sounds)",
         [](const temp_dir_t&) {
             auto out = std::make_shared<std::promise<std::string>>();
             pel::pel_process_async_t run("grep", report);
             run.start([out](int, const std::string& text, const std::string&) { out->set_value(text); });
             return out->get_future().get();
         }},
        {"a bounded run (scripts, mount, which)",
         [](const temp_dir_t&) { return pel::run_bounded("grep", report, 60000).out; }},
        {"the daemon's start",
         [](const temp_dir_t& dir) {
             std::vector<std::string> command = report;
             command.front() = "/usr/bin/grep";
             kavex::dc::kavexd_process_t start(command, dir / "socket", dir / "pid");
             std::string said;
             start.on_started.connect([&said](int, const std::string& output) { said = output; });
             start.start();
             return said;
         }},
        // The opener stands for whatever it starts; it is looked at while it
        // waits for as many seconds as the page it was given says.
        {"the URL opener",
         [](const temp_dir_t& dir) {
             EXPECT_EQ(0, symlink("/usr/bin/sleep", (dir / "xdg-open").c_str()));
             env_guard_t env;
             env.set("PATH", dir.path() + ":/usr/bin:/bin");
             const std::string page = "86400." + std::to_string(getpid());
             pel_utils::open_url(page);
             const pid_t opener = kavex_test::process_with(
                 {"xdg-open", page}, [](const std::function<bool()>& done) { return kavex_test::eventually(done); });
             if (opener == 0)
                 return std::string("(no opener)");
             const std::string sets = kavex_test::sets_of(opener);
             kill(opener, SIGKILL);
             return sets;
         }},
        {"a child the program starts with its own pipes (disk image, copies)",
         [](const temp_dir_t& dir) {
             const std::string sigs = dir / "sigs";
             const int out = open(sigs.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
             EXPECT_GE(out, 0);
             const kavex::runner::exec_plan_t plan(report);
             kavex::runner::child_setup_t setup;
             setup.out = out;
             const kavex::runner::started_child_t child = kavex::runner::start_child(plan, setup);
             close(out);
             close(child.exec_report);
             std::promise<int> ended;
             pel::await_child_exit(child.pid, [&ended](int status) { ended.set_value(status); });
             EXPECT_EQ(0, ended.get_future().get());
             return read_text(sigs);
         }},
    };
    const kavex_test::inherited_signals_t program;
    for (const runner_row_t& row : rows) {
        SCOPED_TRACE(row.name);
        const temp_dir_t dir;
        EXPECT_EQ(at_default, row.run(dir));
    }
}
