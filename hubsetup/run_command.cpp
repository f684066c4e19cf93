#include "hubsetup/run_command.h"

#include <fcntl.h>
#include <libintl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <memory>

#include "base/bound_passed_text.h"
#include "base/capped_read.h"
#include "base/errno_text.h"
#include "base/staged_wait.h"

namespace hubsetup {

namespace {

// What is kept of each output: the script prints one value, the agent a few
// lines of error; a flood is cut, never held whole.
const std::size_t output_cap = 1 << 20;
// What one look at a pipe reads at most, so that a child writing without
// end cannot hold the main loop; the last look, after the child's exit,
// takes up to the cap.
const std::size_t read_per_look = 1 << 16;
// How often a run is looked at: its exit, its pipes, its bound.
const guint look_interval_ms = 10;

struct run_t {
    GPid pid = 0; // 0 once waited for
    int in_fd = -1;
    int out_fd = -1;
    int err_fd = -1;
    std::string input;
    std::size_t written = 0;
    unsigned int bound_ms = 0;
    gint64 deadline = 0;
    guint source = 0;
    command_result_t result;
    command_done_t done;
};

std::unique_ptr<run_t> current;

void close_fd(int& fd) {
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

// The whole group: the script's own children go with it.
void kill_and_wait(run_t& run) {
    if (run.pid <= 0)
        return;
    if (::kill(-run.pid, SIGKILL) != 0)
        ::kill(run.pid, SIGKILL);
    int status = 0;
    while (::waitpid(run.pid, &status, 0) < 0 && errno == EINTR) {
    }
    run.result.status = status;
    run.pid = 0;
}

// Ends the run in progress and hands its result on: the run is gone before
// `done` runs, which may start the next one.
void finish() {
    std::unique_ptr<run_t> run = std::move(current);
    close_fd(run->in_fd);
    close_fd(run->out_fd);
    close_fd(run->err_fd);
    // The credentials fed to the agent do not stay in memory.
    std::fill(run->input.begin(), run->input.end(), '\0');
    const command_done_t done = std::move(run->done);
    const command_result_t result = std::move(run->result);
    run.reset();
    done(result);
}

void write_input(run_t& run) {
    if (run.in_fd < 0)
        return;
    if (run.written < run.input.size()) {
        const ssize_t w = ::write(run.in_fd, run.input.data() + run.written, run.input.size() - run.written);
        if (w > 0) {
            run.written += static_cast<std::size_t>(w);
        } else if (w < 0 && errno != EAGAIN && errno != EINTR) {
            // EPIPE included: the child closed its input before reading it
            // all. The child is still waited for.
            run.result.failure = pel_utils::errno_text(errno);
            close_fd(run.in_fd);
            return;
        }
    }
    // Closed as soon as everything is written: a child that reads to the end
    // of its input must get there.
    if (run.written == run.input.size())
        close_fd(run.in_fd);
}

gboolean look(gpointer) {
    run_t& run = *current;
    int status = 0;
    const pid_t r = ::waitpid(run.pid, &status, WNOHANG);
    if (r == run.pid || (r < 0 && errno != EINTR)) {
        if (r == run.pid) {
            run.result.status = status;
        } else {
            // Nothing left to wait for (someone else took the child's end):
            // how it ended is not known, so it did not succeed.
            run.result.failure = pel_utils::errno_text(errno);
        }
        run.pid = 0;
        // Everything the child wrote is in the pipes now; a grandchild that
        // kept them open must not hold the dialog.
        pel_utils::read_capped(run.out_fd, run.result.out, output_cap, output_cap);
        pel_utils::read_capped(run.err_fd, run.result.err, output_cap, output_cap);
        finish();
        return G_SOURCE_REMOVE;
    }
    if (run.deadline && g_get_monotonic_time() > run.deadline) {
        kill_and_wait(run);
        run.result.failure = pel::bound_passed_text(run.bound_ms);
        finish();
        return G_SOURCE_REMOVE;
    }
    pel_utils::read_capped(run.out_fd, run.result.out, output_cap, read_per_look);
    pel_utils::read_capped(run.err_fd, run.result.err, output_cap, read_per_look);
    write_input(run);
    return G_SOURCE_CONTINUE;
}

gboolean report_not_started(gpointer) {
    finish();
    return G_SOURCE_REMOVE;
}

// In the child: a process group of its own, which a cancel or a bound stops
// as a whole.
void own_group(gpointer) {
    ::setpgid(0, 0);
    restore_sigpipe(nullptr);
}

} // namespace

void start_command(const std::vector<std::string>& argv, const std::string* input, unsigned int bound_ms,
                   command_done_t done) {
    stop_command();
    current.reset(new run_t);
    run_t& run = *current;
    run.done = std::move(done);
    std::vector<gchar*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<gchar*>(a.c_str()));
    args.push_back(nullptr);

    GError* error = nullptr;
    const GSpawnFlags flags = GSpawnFlags(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD);
    if (!g_spawn_async_with_pipes(nullptr, args.data(), nullptr, flags, own_group, nullptr, &run.pid,
                                  input ? &run.in_fd : nullptr, &run.out_fd, &run.err_fd, &error)) {
        run.pid = 0;
        run.result.failure = error ? error->message : "g_spawn_async_with_pipes failed";
        g_clear_error(&error);
        run.source = g_idle_add(report_not_started, nullptr);
        return;
    }
    // Also from this side, so that the group exists whichever side runs first.
    ::setpgid(run.pid, run.pid);
    run.result.started = true;
    for (int fd : {run.in_fd, run.out_fd, run.err_fd})
        if (fd >= 0)
            ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    if (input)
        run.input = *input;
    run.bound_ms = bound_ms;
    if (bound_ms > 0)
        run.deadline = g_get_monotonic_time() + gint64(bound_ms) * 1000;
    write_input(run);
    run.source = g_timeout_add(look_interval_ms, look, nullptr);
}

bool command_running() { return current != nullptr; }

void stop_command() {
    if (!current)
        return;
    g_source_remove(current->source);
    kill_and_wait(*current);
    close_fd(current->in_fd);
    close_fd(current->out_fd);
    close_fd(current->err_fd);
    std::fill(current->input.begin(), current->input.end(), '\0');
    current.reset();
}

unsigned int run_bound_ms(unsigned int full_ms) { return pel::staged_wait_ms("KAVEX_TEST_HUBSETUP_BOUND_MS", full_ms); }

void restore_sigpipe(gpointer) { signal(SIGPIPE, SIG_DFL); }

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
