#include "hubsetup/run_command.h"

#include <fcntl.h>
#include <libintl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include <glib.h>

#include "base/errno_text.h"

namespace hubsetup {

namespace {

// What is kept of each output: the script prints one value, the agent a few
// lines of error; a flood is cut, never held whole.
const std::size_t output_cap = 1 << 20;

// Reads what is there without blocking; false at the end of the stream.
bool drain(int fd, std::string& into) {
    char buf[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n > 0) {
            if (into.size() < output_cap)
                into.append(buf, std::min<std::size_t>(static_cast<std::size_t>(n), output_cap - into.size()));
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        return n < 0 && errno == EAGAIN;
    }
}

void close_fd(int& fd) {
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

void kill_and_wait(GPid pid, int& status) {
    ::kill(pid, SIGKILL);
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
}

poll_function_t poll_function = ::poll;

} // namespace

command_result_t run_command(const std::vector<std::string>& argv, const std::string* input, int timeout_seconds) {
    command_result_t result;
    std::vector<gchar*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<gchar*>(a.c_str()));
    args.push_back(nullptr);

    GPid pid = 0;
    int in_fd = -1, out_fd = -1, err_fd = -1;
    GError* error = nullptr;
    const GSpawnFlags flags = GSpawnFlags(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD);
    if (!g_spawn_async_with_pipes(nullptr, args.data(), nullptr, flags, restore_sigpipe, nullptr, &pid,
                                  input ? &in_fd : nullptr, &out_fd, &err_fd, &error)) {
        result.failure = error ? error->message : "g_spawn_async_with_pipes failed";
        g_clear_error(&error);
        return result;
    }
    result.started = true;
    for (int fd : {in_fd, out_fd, err_fd})
        if (fd >= 0)
            ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);

    const gint64 deadline = timeout_seconds > 0 ? g_get_monotonic_time() + gint64(timeout_seconds) * G_USEC_PER_SEC : 0;
    std::size_t written = 0;
    if (input && input->empty())
        close_fd(in_fd);
    int status = 0;
    for (;;) {
        const pid_t r = ::waitpid(pid, &status, WNOHANG);
        const bool lost = r < 0 && errno != EINTR;
        if (lost) {
            // Nothing left to wait for (someone else took the child's end):
            // how it ended is not known, so it did not succeed.
            result.failure = pel_utils::errno_text(errno);
        }
        if (r == pid || lost) {
            // Everything the child wrote is in the pipes now; a grandchild
            // that kept them open must not hold the dialog.
            drain(out_fd, result.out);
            drain(err_fd, result.err);
            break;
        }
        if (deadline && g_get_monotonic_time() > deadline) {
            kill_and_wait(pid, status);
            result.failure = gettext("timed out");
            break;
        }
        pollfd fds[3];
        nfds_t n = 0;
        for (int fd : {out_fd, err_fd})
            if (fd >= 0)
                fds[n++] = {fd, POLLIN, 0};
        if (in_fd >= 0)
            fds[n++] = {in_fd, POLLOUT, 0};
        // Short waits: the child's exit is looked for between them.
        if (poll_function(fds, n, 50) < 0 && errno != EINTR) {
            // Neither its output nor its time can be watched any more: the
            // run has failed, and the child is not left behind.
            result.failure = pel_utils::errno_text(errno);
            kill_and_wait(pid, status);
            break;
        }
        if (out_fd >= 0 && !drain(out_fd, result.out))
            close_fd(out_fd);
        if (err_fd >= 0 && !drain(err_fd, result.err))
            close_fd(err_fd);
        if (in_fd >= 0) {
            const ssize_t w = ::write(in_fd, input->data() + written, input->size() - written);
            if (w > 0)
                written += static_cast<std::size_t>(w);
            else if (w < 0 && errno != EAGAIN && errno != EINTR) {
                // EPIPE included: the child closed its input before reading
                // it all. The child is still waited for.
                result.failure = pel_utils::errno_text(errno);
                close_fd(in_fd);
            }
            // Closed as soon as everything is written: a child that reads
            // to the end of its input must get there.
            if (written == input->size())
                close_fd(in_fd);
        }
    }
    close_fd(in_fd);
    close_fd(out_fd);
    close_fd(err_fd);
    g_spawn_close_pid(pid);
    result.status = status;
    return result;
}

void restore_sigpipe(gpointer) { signal(SIGPIPE, SIG_DFL); }

void set_poll_function(poll_function_t poll) { poll_function = poll ? poll : ::poll; }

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
