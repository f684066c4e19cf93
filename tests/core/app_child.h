#pragma once
// The application object exists once per process and its exit paths end the
// process: each test of the running program gets a child process of its own,
// forked before anything in the test process started a thread or opened the
// display. The child reports through GoogleTest's output and its exit status.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <gtk/gtk.h>

#include "base/glade_xml.h"
#include "core/pel_main.h"
#include "child_wait.h"
#include "left_event_sockets.h"
#include "main_loop_runner.h"
#include "single_threaded.h"

namespace app_test {

// Status of a child whose body ran to its end with or without a failed
// expectation; apart from the program's own exit statuses (0 after a quit).
const int body_passed = 42;
const int body_failed = 43;

// How long start-up pauses, in milliseconds; honoured by staged builds only.
const char* const start_pause_variable = "KAVEX_TEST_START_PAUSE_MS";

// How long a child may run before it counts as hung and is killed. A test of
// the running program takes minutes on a machine busy with other builds; the
// test command gives each test 300 s, and a child that hangs is named as
// such a little before that.
const std::chrono::seconds child_bound(280);

// Runs `run` in a child with HOME set to `home`, given kavex-pel's argument
// vector made of `args`; returns the child's wait status, -1 when it
// outlived a deadline that only bounds a failure. The child ends with
// body_passed or body_failed when `run` returns.
inline int run_child(const std::string& home, const std::vector<std::string>& args,
                     const std::function<void(int& argc, char**& argv)>& run) {
    kavex_test::wait_until_single_threaded();
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid == 0) {
        // Ends with the test's process, however that ends (the test command
        // kills a test that outlives its bound, with its child still
        // running): nothing of the program under test is left behind.
        if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || getppid() != parent)
            _exit(body_failed);
        setenv("HOME", home.c_str(), 1);
        // Start-up's pause for the monitor and the daemon is left out (the
        // stand-ins are up at once); exported, the variable wins.
        setenv(start_pause_variable, "0", 0);
        std::vector<std::string> args_s = {"kavex-pel"};
        args_s.insert(args_s.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (auto& a : args_s)
            argv.push_back(&a[0]);
        argv.push_back(nullptr);
        int argc = static_cast<int>(args_s.size());
        char** argvp = argv.data();
        run(argc, argvp);
        std::fflush(nullptr);
        _exit(::testing::Test::HasFailure() ? body_failed : body_passed);
    }
    const int status = kavex_test::wait_child(pid, child_bound);
    // A child ended by its body, or killed, did not take the program's end.
    const bool body_ended =
        WIFEXITED(status) && (WEXITSTATUS(status) == body_passed || WEXITSTATUS(status) == body_failed);
    if (status == -1 || WIFSIGNALED(status) || body_ended)
        pel_test::remove_event_sockets_of(pid);
    return status;
}

// Runs `body` in a child with HOME set to `home`, after kavex-pel's start-up
// with the given arguments; returns the child's wait status as run_child
// does. `before_init` runs in the child just before start-up, for state the
// program only takes at run time.
inline int run_app(const std::string& home, const std::vector<std::string>& args, const std::function<void()>& body,
                   const std::function<void()>& before_init = {}) {
    return run_child(home, args, [&](int& argc, char**& argv) {
        if (before_init)
            before_init();
        pel::pel_main()->init(argc, argv);
        body();
    });
}

using kavex_test::run_until;

// Whether a child of run_child ran to its end without a failed expectation;
// written EXPECT_TRUE(child_passed(...)), a failure tells how it ended.
inline ::testing::AssertionResult child_passed(int status) {
    if (status == -1)
        return ::testing::AssertionFailure() << "the program's test did not end and was killed";
    if (WIFEXITED(status) && WEXITSTATUS(status) == body_passed)
        return ::testing::AssertionSuccess();
    if (WIFEXITED(status) && WEXITSTATUS(status) == body_failed)
        return ::testing::AssertionFailure() << "an expectation failed inside the program (see above)";
    if (WIFEXITED(status))
        return ::testing::AssertionFailure()
               << "the program exited with status " << WEXITSTATUS(status) << " before its test ended";
    if (WIFSIGNALED(status))
        return ::testing::AssertionFailure()
               << "the program died of signal " << WTERMSIG(status) << " (" << strsignal(WTERMSIG(status)) << ")";
    return ::testing::AssertionFailure() << "the program ended with wait status " << status;
}

// Runs `body` as run_app does; passes when it ran to its end without a
// failed expectation. Written EXPECT_TRUE(app_passes(...)), a failure points
// at the test's own line and tells how the child ended.
inline ::testing::AssertionResult app_passes(const std::string& home, const std::vector<std::string>& args,
                                             const std::function<void()>& body,
                                             const std::function<void()>& before_init = {}) {
    return child_passed(run_app(home, args, body, before_init));
}

// Calls `act` from the main loop (also a nested one, such as a dialog's) as
// soon as `ready` holds.
inline void when(const std::function<bool()>& ready, const std::function<void()>& act) {
    struct job_t {
        std::function<bool()> ready;
        std::function<void()> act;
    };
    g_timeout_add(
        20,
        [](gpointer data) -> gboolean {
            auto* job = static_cast<job_t*>(data);
            if (!job->ready())
                return TRUE;
            job->act();
            delete job;
            return FALSE;
        },
        new job_t{ready, act});
}

inline GtkWidget* widget(const char* name) { return pel::pel_main()->xml().get(name); }
inline bool visible(GtkWidget* w) { return gtk_widget_get_visible(w); }
inline bool active(const char* name) { return gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(widget(name))); }

} // namespace app_test
