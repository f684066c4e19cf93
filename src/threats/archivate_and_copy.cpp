// The compressed copy of a detected file: gzip run from an argument vector,
// writing into a target this program made itself, so that nothing in the
// file's name can reach a shell and no link planted at the target's name is
// written through.
#include <fcntl.h>
#include <libintl.h>
#include <poll.h>
#include <syslog.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <thread>

#include <boost/function.hpp>

#include "base/display_name.h"
#include "base/child_exit.h"
#include "base/errno_text.h"
#include "base/path_utils.h"
#include "base/pel_error.h"
#include "log/pel_log.h"
#include "runner/child_start.h"
#include "threats/action_failure.h"
#include "threats/actions_env.h"
#include "threats/pel_actions.h"

namespace pel_actions {

namespace {

typedef boost::function<void(const boost::function<void()>&)> post_t;

// gzip as started: its pid, the read end of a pipe that carries its
// complaints, and its exec report (runner/child_start.h).
struct gzip_run_t {
    pid_t pid = -1;
    int complaints = -1;
    int exec_report = -1;
};

// Starts gzip on `path` with its standard output on `out`.
gzip_run_t start_gzip(const std::string& path, int out) {
    int pipe_fds[2];
    if (::pipe2(pipe_fds, O_CLOEXEC) != 0)
        throw pel::pel_error_t("", std::string(gettext("Copying error: ")) + "pipe", errno);
    const int in = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (in < 0) {
        const int e = errno;
        ::close(pipe_fds[0]);
        ::close(pipe_fds[1]);
        throw pel::pel_error_t("", std::string(gettext("Copying error: ")) + "/dev/null", e);
    }
    const kavex::runner::exec_plan_t plan({"gzip", "-c", "--", path});
    kavex::runner::child_setup_t setup;
    setup.in = in;
    setup.out = out;
    setup.err = pipe_fds[1];
    const kavex::runner::started_child_t child = kavex::runner::start_child(plan, setup);
    ::close(in);
    ::close(pipe_fds[1]);
    if (child.pid < 0) {
        ::close(pipe_fds[0]);
        throw pel::pel_error_t("", std::string(gettext("Copying error: ")) + child.failed_call, child.error);
    }
    gzip_run_t run;
    run.pid = child.pid;
    run.complaints = pipe_fds[0];
    run.exec_report = child.exec_report;
    return run;
}

// On a thread of its own: what gzip says, then its end, handed to the GTK
// thread. A large file takes as long as it takes; the window goes on.
void await_gzip(gzip_run_t run, const std::string& target, const post_t& post,
                const boost::function<void(bool)>& done) {
    std::string err;
    char buf[4096];
    for (;;) {
        const ssize_t n = ::read(run.complaints, buf, sizeof buf);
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
    ::close(run.complaints);
    // gzip closed its error output: it ran, or it ended. Why it could not be
    // run is said here; the child itself may say nothing.
    int exec_error = 0;
    kavex::runner::read_exec_report(run.exec_report, exec_error);
    if (run.exec_report >= 0)
        ::close(run.exec_report);
    if (exec_error)
        err += "gzip: " + pel_utils::errno_text(exec_error);
    pel::await_child_exit(run.pid, [err, target, post, done](int status) {
        post([err, target, status, done] {
            if (status != 0) {
                ::unlink(target.c_str());
                report_failure(std::string(gettext("Copying error: ")) + err);
            }
            if (done)
                done(status == 0);
        });
    });
}

} // namespace

void archivate_and_copy(const pel::file_result_t& result, const std::string& folder,
                        const boost::function<void(bool)>& done) {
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
            throw pel::pel_error_t("",
                                   std::string(gettext("Copying error: ")) +
                                       pel_utils::display_path(pel_utils::base_name(result.path)),
                                   e);
        }
        gzip_run_t run;
        try {
            run = start_gzip(result.path, out);
        } catch (...) {
            ::close(out);
            throw;
        }
        // gzip writes through its own copy of it.
        ::close(out);
        std::thread([run, target, post, done] { await_gzip(run, target, post, done); }).detach();
        return;
    } catch (const std::exception& e) {
        if (!target.empty())
            ::unlink(target.c_str());
        report_failure(e.what());
    }
    if (done)
        done(false);
}

} // namespace pel_actions
