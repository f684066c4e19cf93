#include "hubsetup/run_command.h"

#include <libintl.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <system_error>
#include <thread>

#include "base/errno_text.h"
#include "base/staged_wait.h"
#include "runner/bound_passed_text.h"
#include "runner/child_run.h"
#include "runner/child_signals.h"

namespace hubsetup {

namespace {

// What is kept of each output: the script prints one value, the agent a few
// lines of error; a flood is cut, never held whole.
const std::size_t output_cap = 1 << 20;

// The run going now. Its thread runs the child; the main loop hears of the
// end through an idle call, which finds the run by its number, so that a
// call for a run stopped meanwhile finds nothing.
struct run_t {
    unsigned int number = 0;
    std::string input;
    kavex::runner::child_spec_t spec;
    kavex::runner::child_run_t child;
    kavex::runner::child_result_t ran;
    // Set by the run's thread once it is over; read after joining it.
    guint reported = 0;
    std::thread thread;
    command_done_t done;
};

std::unique_ptr<run_t> current;
unsigned int runs_made = 0;

// The credentials fed to the agent do not stay in memory.
void wipe(std::string& text) { std::fill(text.begin(), text.end(), '\0'); }

command_result_t result_of(const kavex::runner::child_result_t& ran, unsigned int bound_ms) {
    command_result_t result;
    // A program that cannot be executed is not started either, for the
    // reason the system gave.
    result.started = ran.started && !ran.exec_error;
    result.status = ran.status;
    result.out = ran.out;
    result.err = ran.err;
    if (!ran.started)
        result.failure = pel_utils::errno_text(ran.start_error);
    else if (ran.exec_error)
        result.failure = pel_utils::errno_text(ran.exec_error);
    else if (ran.bound_passed)
        result.failure = kavex::runner::bound_passed_text(bound_ms);
    else if (ran.wait_error)
        // Nothing left to wait for (someone else took the child's end): how
        // it ended is not known, so it did not succeed.
        result.failure = pel_utils::errno_text(ran.wait_error);
    else if (ran.input_error)
        result.failure = pel_utils::errno_text(ran.input_error);
    return result;
}

// On the main loop: the run is gone before `done` runs, which may start the
// next one.
gboolean report(gpointer number) {
    if (!current || current->number != GPOINTER_TO_UINT(number))
        return G_SOURCE_REMOVE;
    std::unique_ptr<run_t> run = std::move(current);
    if (run->thread.joinable())
        run->thread.join();
    const command_result_t result = result_of(run->ran, run->spec.bound_ms);
    wipe(run->input);
    const command_done_t done = std::move(run->done);
    run.reset();
    done(result);
    return G_SOURCE_REMOVE;
}

} // namespace

void start_command(const std::vector<std::string>& argv, const std::string* input, unsigned int bound_ms,
                   command_done_t done) {
    stop_command();
    current.reset(new run_t);
    run_t& run = *current;
    run.number = ++runs_made;
    run.done = std::move(done);
    run.spec.argv = argv;
    run.spec.output_cap = output_cap;
    run.spec.bound_ms = bound_ms;
    if (input) {
        run.input = *input;
        run.spec.input = &run.input;
    }
    run_t* const going = &run;
    try {
        run.thread = std::thread([going] {
            going->ran = going->child.run(going->spec);
            // As soon as the main loop can: the window shows the run until
            // then.
            going->reported = g_idle_add_full(G_PRIORITY_DEFAULT, report, GUINT_TO_POINTER(going->number), nullptr);
        });
    } catch (const std::system_error& e) {
        // Nothing was started: told like a program that could not be.
        run.ran.start_error = e.code().value();
        run.reported = g_idle_add_full(G_PRIORITY_DEFAULT, report, GUINT_TO_POINTER(run.number), nullptr);
    }
}

bool command_running() { return current != nullptr; }

void stop_command() {
    if (!current)
        return;
    std::unique_ptr<run_t> run = std::move(current);
    run->child.cancel();
    if (run->thread.joinable())
        run->thread.join();
    if (run->reported)
        g_source_remove(run->reported);
    wipe(run->input);
}

unsigned int run_bound_ms(unsigned int full_ms) { return pel::staged_wait_ms("KAVEX_TEST_HUBSETUP_BOUND_MS", full_ms); }

void default_signals_in_child(gpointer) { kavex::runner::restore_default_signals(); }

std::string command_text(const std::vector<std::string>& argv) {
    std::string text;
    for (const std::string& a : argv)
        text += (text.empty() ? "" : " ") + a;
    return text;
}

std::string failure_text(const command_result_t& result) {
    if (!result.failure.empty())
        return result.failure;
    if (result.status == 0)
        return std::string();
    if (!result.err.empty())
        return result.err;
    char text[128];
    if (WIFEXITED(result.status))
        std::snprintf(text, sizeof text, gettext("exit status %d"), WEXITSTATUS(result.status));
    else
        std::snprintf(text, sizeof text, gettext("killed by signal %d"), WTERMSIG(result.status));
    return text;
}

} // namespace hubsetup
