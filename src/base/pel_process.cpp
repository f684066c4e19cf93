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
#include "base/errno_text.h"
#include "base/pel_error.h"
#include "base/pel_io.h"
#include "log/pel_log.h"
#include "runner/child_start.h"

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
    std::atomic<int> parent_death_signal{0};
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

// The exec report of one child, read once the child has ended.
struct exec_report_t {
    explicit exec_report_t(int f) : fd(f) {}
    ~exec_report_t() {
        if (fd >= 0)
            close(fd);
    }
    exec_report_t(const exec_report_t&) = delete;
    exec_report_t& operator=(const exec_report_t&) = delete;
    int fd;
};

} // namespace

void pel_process_t::impl::start(bool force) {
    const std::string cmd = get_command();
    if (!force && pid != 0) {
        PEL_LOG(LOG_WARNING, "pel_process: " << (boost::format(gettext("'%s' already active")) % cmd).str());
        return;
    }

    // The child must not reach exec, and so cannot end, before it is
    // registered with the reaper: it waits at this gate until the parent
    // closes the write end. The start returns once the child has made its
    // own process group, so that a stop() right after start() reaches it.
    pipe_t release;
    if (pipe2(release.fds, O_CLOEXEC) != 0)
        throw pel_error_t("", "pel_process: pipe() failed", errno);

    PEL_LOG(LOG_DEBUG, "pel_process:  command: " << cmd);
    const kavex::runner::exec_plan_t plan({"sh", "-c", cmd}, "/bin/sh");
    kavex::runner::child_setup_t setup;
    setup.gate = release.fds[0];
    setup.exec_failed_exit = 1;
    setup.parent_death_signal = parent_death_signal;
    const kavex::runner::started_child_t child = kavex::runner::start_child(plan, setup);
    if (child.pid < 0)
        throw pel_error_t("", std::string("pel_process: ") + child.failed_call + "() failed", child.error);
    release.close_end(0);

    // Recorded before the registration: were the child reaped already (killed
    // from outside), the callback that clears the id runs inside bury.
    pid = child.pid;
    const boost::shared_ptr<exec_report_t> report = boost::make_shared<exec_report_t>(child.exec_report);
    const boost::shared_ptr<impl> self = shared_from_this();
    await_child_exit(child.pid, [self, report, cmd](int status) {
        // Said here, by the parent: a child of a threaded process could
        // block forever on a logging lock held by another thread at fork.
        int exec_error = 0;
        kavex::runner::read_exec_report(report->fd, exec_error);
        if (exec_error)
            PEL_LOG(LOG_WARNING, "pel_process: execl(/bin/sh, sh, -c, " << cmd << ") failed - "
                                                                        << pel_utils::errno_text(exec_error));
        self->exited(status);
    });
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

void pel_process_t::set_parent_death_signal(int signal) { impl_->parent_death_signal = signal; }

bool pel_process_t::active() const { return impl_->pid != 0; }

std::string pel_process_t::get_command() const { return impl_->get_command(); }

void pel_process_t::set_command(const std::string& command) {
    boost::mutex::scoped_lock l(impl_->command_lock);
    impl_->command = command;
}

} // namespace pel
