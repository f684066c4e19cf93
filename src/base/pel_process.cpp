#include "base/pel_process.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include <boost/bind/bind.hpp>
#include <boost/enable_shared_from_this.hpp>
#include <boost/format.hpp>
#include <boost/make_shared.hpp>
#include <boost/thread/mutex.hpp>
#include <libintl.h>

#include "base/child_exit.h"
#include "base/pel_error.h"
#include "base/pel_io.h"
#include "log/pel_log.h"

namespace pel {

struct pel_process_t::impl : boost::enable_shared_from_this<pel_process_t::impl> {
    explicit impl(const std::string& c) : command(c) {}

    void start(bool force);
    void stop();
    void exited(int status);
    void exit_async(int status);

    std::string get_command() {
        boost::mutex::scoped_lock l(command_lock);
        return command;
    }

    boost::signals2::signal<void()> started;
    boost::signals2::signal<void(int)> exited_gui;
    boost::signals2::signal<void(int)> exited_reaper;
    std::atomic<int> pid{0};
    std::string command;
    boost::mutex command_lock;
};

namespace {

// A close-on-exec pipe whose ends are closed on every way out of start().
struct pipe_t {
    int fds[2] = {-1, -1};
    void close_end(int i) {
        if (fds[i] >= 0)
            close(fds[i]);
        fds[i] = -1;
    }
    ~pipe_t() {
        close_end(0);
        close_end(1);
    }
};

// Reads until end of file, i.e. until every write end is closed.
void wait_for_eof(int fd) {
    char byte;
    ssize_t n;
    do {
        n = read(fd, &byte, 1);
    } while (n > 0 || (n < 0 && errno == EINTR));
}

} // namespace

void pel_process_t::impl::start(bool force) {
    const std::string cmd = get_command();
    if (!force && pid != 0) {
        PEL_LOG(LOG_WARNING, "pel_process: " << (boost::format(gettext("'%s' already active")) % cmd).str());
        return;
    }

    // Two private pipes. `ready`: the parent waits until the child has made
    // its own process group and reset its signals, so that a stop() right
    // after start() reaches it. `release`: the child must not reach exec, and
    // so cannot end, before it is registered with the reaper; it waits until
    // the parent closes the write end. Close-on-exec keeps other children
    // from holding either pipe open.
    pipe_t ready;
    pipe_t release;
    if (pipe2(ready.fds, O_CLOEXEC) != 0 || pipe2(release.fds, O_CLOEXEC) != 0)
        throw pel_error_t("", "pel_process: pipe() failed", errno);

    // Logged here rather than in the child: a child of a threaded process
    // could block forever on a logging lock held by another thread at fork.
    PEL_LOG(LOG_DEBUG, "pel_process:  command: " << cmd);
    const std::string exec_failed = "pel_process: execl(/bin/sh, sh, -c, " + cmd + ") failed";

    const pid_t child = fork_reaped_child();
    if (child < 0)
        throw pel_error_t("", "pel_process: fork() failed", errno);

    if (child == 0) {
        // Its signals are at their defaults already (fork_reaped_child).
        setsid();
        for (int fd = 3; fd < 1024; ++fd)
            if (fd != release.fds[0])
                close(fd); // closes the ready pipe too: the parent goes on
        wait_for_eof(release.fds[0]);
        close(release.fds[0]);
        execl("/bin/sh", "sh", "-c", cmd.c_str(), static_cast<char*>(nullptr));
        PEL_LOG(LOG_WARNING, exec_failed);
        _exit(1);
    }

    ready.close_end(1);
    release.close_end(0);
    wait_for_eof(ready.fds[0]);
    // Recorded before the registration: were the child reaped already (killed
    // from outside), the callback that clears the id runs inside bury.
    pid = child;
    await_child_exit(child, boost::bind(&impl::exited, shared_from_this(), boost::placeholders::_1));
    started();
    // release's destructor lets the child go on to exec.
}

void pel_process_t::impl::exited(int status) {
    pid = 0;
    // The reaper's report comes first: posted earlier, the GTK thread's report
    // could overtake it.
    exited_reaper(status);
    if (pel_io)
        pel_io->post(boost::bind(&impl::exit_async, shared_from_this(), status), 0);
}

void pel_process_t::impl::exit_async(int status) {
    PEL_LOG(LOG_DEBUG, boost::format("pel_process: '%s' exited with status:%d") % get_command() % status);
    exited_gui(status);
}

void pel_process_t::impl::stop() {
    const int p = pid;
    if (p == 0)
        return;
    PEL_LOG(LOG_WARNING, "kill " << -p);
    kill(-p, SIGTERM);
}

pel_process_t::pel_process_t(const std::string& command)
    : impl_(boost::make_shared<impl>(command)),
      started(impl_->started),
      exited_gui(impl_->exited_gui),
      exited_reaper(impl_->exited_reaper) {}

pel_process_t::pel_process_t(const pel_process_t& other)
    : impl_(other.impl_), started(impl_->started), exited_gui(impl_->exited_gui), exited_reaper(impl_->exited_reaper) {}

void pel_process_t::start(bool force) { impl_->start(force); }

void pel_process_t::stop() { impl_->stop(); }

bool pel_process_t::active() const { return impl_->pid != 0; }

std::string pel_process_t::get_command() const { return impl_->get_command(); }

void pel_process_t::set_command(const std::string& command) {
    boost::mutex::scoped_lock l(impl_->command_lock);
    impl_->command = command;
}

} // namespace pel
