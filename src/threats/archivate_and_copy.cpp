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
#include <thread>

#include <boost/function.hpp>

#include "base/child_exit.h"
#include "base/path_utils.h"
#include "base/pel_error.h"
#include "log/pel_log.h"
#include "threats/action_failure.h"
#include "threats/actions_env.h"
#include "threats/pel_actions.h"

namespace pel_actions {

namespace {

typedef boost::function<void(const boost::function<void()>&)> post_t;

// Starts gzip on `path` with its standard output on `out`; returns its pid
// and the read end of a pipe that carries its complaints.
pid_t start_gzip(const std::string& path, int out, int& complaints) {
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
    complaints = pipe_fds[0];
    return pid;
}

// On a thread of its own: what gzip says, then its end, handed to the GTK
// thread. A large file takes as long as it takes; the window goes on.
void await_gzip(pid_t pid, int complaints, const std::string& target, const post_t& post,
                const boost::function<void()>& done) {
    std::string err;
    char buf[4096];
    for (;;) {
        const ssize_t n = ::read(complaints, buf, sizeof buf);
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
    ::close(complaints);
    pel::await_child_exit(pid, [err, target, post, done](int status) {
        post([err, target, status, done] {
            if (status != 0) {
                ::unlink(target.c_str());
                report_failure(std::string(gettext("Copying error: ")) + err);
            }
            if (done)
                done();
        });
    });
}

} // namespace

void archivate_and_copy(const pel::file_result_t& result, const std::string& folder,
                        const boost::function<void()>& done) {
    std::string target;
    try {
        const post_t post = env().post;
        if (!post)
            throw pel::pel_error_t("", std::string(gettext("Copying error: ")) + "no main loop");
        target = pel_utils::get_filename_for_copy(folder + "/" + pel_utils::base_name(result.path) + ".gz");
        PEL_LOG(LOG_DEBUG, "cmd = gzip -c -- " << result.path << " > " << target);
        const int out = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (out < 0) {
            const int e = errno;
            target.clear();
            throw pel::pel_error_t("", std::string(gettext("Copying error: ")) + pel_utils::base_name(result.path), e);
        }
        int complaints = -1;
        pid_t pid;
        try {
            pid = start_gzip(result.path, out, complaints);
        } catch (...) {
            ::close(out);
            throw;
        }
        // gzip writes through its own copy of it.
        ::close(out);
        std::thread([pid, complaints, target, post, done] {
            await_gzip(pid, complaints, target, post, done);
        }).detach();
        return;
    } catch (const std::exception& e) {
        if (!target.empty())
            ::unlink(target.c_str());
        report_failure(e.what());
    }
    if (done)
        done();
}

} // namespace pel_actions
