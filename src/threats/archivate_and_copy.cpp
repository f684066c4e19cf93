// The compressed copy of a detected file: gzip run from an argument vector,
// writing into a target this program made itself, so that nothing in the
// file's name can reach a shell and no link planted at the target's name is
// written through.
#include <fcntl.h>
#include <libintl.h>
#include <poll.h>
#include <signal.h>
#include <syslog.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include <boost/thread/condition_variable.hpp>
#include <boost/thread/mutex.hpp>

#include "base/child_exit.h"
#include "base/path_utils.h"
#include "base/pel_error.h"
#include "log/pel_log.h"
#include "threats/action_failure.h"
#include "threats/pel_actions.h"

namespace pel_actions {

namespace {

struct exit_wait_t {
    boost::mutex lock;
    boost::condition_variable done;
    int status = -1;
};

// Runs gzip on `path` with its standard output on `out`; returns the raw wait
// status and gzip's complaints in `err`.
int run_gzip(const std::string& path, int out, std::string& err) {
    int pipe_fds[2];
    if (::pipe2(pipe_fds, O_CLOEXEC) != 0)
        throw pel::pel_error_t("", std::string(gettext("Copying error: ")) + "pipe", errno);
    const pid_t pid = pel::fork_reaped_child();
    if (pid < 0) {
        const int e = errno;
        ::close(pipe_fds[0]);
        ::close(pipe_fds[1]);
        throw pel::pel_error_t("", std::string(gettext("Copying error: ")) + "fork", e);
    }
    if (pid == 0) {
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        const int in = ::open("/dev/null", O_RDONLY);
        if (in < 0 || ::dup2(in, 0) < 0 || ::dup2(out, 1) < 0 || ::dup2(pipe_fds[1], 2) < 0)
            _exit(127);
        for (int fd = 3; fd < 1024; ++fd)
            ::close(fd);
        const char* argv[] = {"gzip", "-c", "--", path.c_str(), nullptr};
        ::execvp("gzip", const_cast<char* const*>(argv));
        _exit(127);
    }
    ::close(pipe_fds[1]);
    auto wait = std::make_shared<exit_wait_t>();
    char buf[4096];
    for (;;) {
        const ssize_t n = ::read(pipe_fds[0], buf, sizeof buf);
        if (n > 0) {
            // gzip says little; keep a bounded part of whatever it says.
            if (err.size() < 4096)
                err.append(buf, static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        break;
    }
    ::close(pipe_fds[0]);
    pel::await_child_exit(pid, [wait](int status) {
        {
            boost::mutex::scoped_lock l(wait->lock);
            wait->status = status;
        }
        wait->done.notify_one();
    });
    boost::mutex::scoped_lock l(wait->lock);
    while (wait->status < 0)
        wait->done.wait(l);
    return wait->status;
}

} // namespace

void archivate_and_copy(const pel::file_result_t& result, const std::string& folder) {
    std::string target;
    try {
        target = pel_utils::get_filename_for_copy(folder + "/" + pel_utils::base_name(result.path) + ".gz");
        PEL_LOG(LOG_DEBUG, "cmd = gzip -c -- " << result.path << " > " << target);
        const int out = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (out < 0) {
            const int e = errno;
            target.clear();
            throw pel::pel_error_t("", std::string(gettext("Copying error: ")) + pel_utils::base_name(result.path), e);
        }
        std::string err;
        int status;
        try {
            status = run_gzip(result.path, out, err);
        } catch (...) {
            ::close(out);
            throw;
        }
        const bool closed = ::close(out) == 0;
        if (status != 0 || !closed)
            throw pel::pel_error_t("", std::string(gettext("Copying error: ")) + err);
    } catch (const std::exception& e) {
        if (!target.empty())
            ::unlink(target.c_str());
        report_failure(e.what());
    }
}

} // namespace pel_actions
