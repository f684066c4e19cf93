#include "windows/image_pipeline.h"

#include <fcntl.h>
#include <libintl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include <boost/enable_shared_from_this.hpp>
#include <boost/make_shared.hpp>
#include <boost/thread/mutex.hpp>
#include <boost/thread/thread.hpp>

#include "base/child_exit.h"
#include "base/errno_text.h"
#include "base/pel_error.h"
#include "log/pel_log.h"
#include "runner/child_start.h"

namespace pel {

namespace {

// What is kept of each program's error output: enough for its messages,
// bounded whatever a failing device makes it print.
const std::string::size_type errors_cap = 16 * 1024;

class fd_t {
public:
    explicit fd_t(int fd = -1) : fd_(fd) {}
    ~fd_t() { reset(); }
    fd_t(const fd_t&) = delete;
    fd_t& operator=(const fd_t&) = delete;
    int get() const { return fd_; }
    int release() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }
    void reset(int fd = -1) {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = fd;
    }

private:
    int fd_;
};

struct pipe_t {
    fd_t read_end;
    fd_t write_end;
    // Close-on-exec, so that children that other threads start meanwhile do
    // not hold our ends open.
    bool open() {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0)
            return false;
        read_end.reset(fds[0]);
        write_end.reset(fds[1]);
        return true;
    }
};

[[noreturn]] void cannot_write(const std::string& target, int err) {
    if (err == ELOOP)
        throw pel_error_t("", gettext("the image file is a symbolic link: ") + target);
    throw pel_error_t("", gettext("cannot write the image file ") + target, err);
}

// O_NONBLOCK: a fifo planted at the name fails at once instead of holding
// the window until someone reads it. Truncated only once it is known to be a
// regular file. A disk's image holds every file of the disk, also those its
// owners keep to themselves: only the user who made it may read it.
int open_target(const std::string& target) {
    const int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    if (fd < 0)
        cannot_write(target, errno);
    fd_t guard(fd);
    struct stat st;
    if (::fstat(fd, &st) != 0)
        cannot_write(target, errno);
    if (!S_ISREG(st.st_mode))
        throw pel_error_t("", gettext("the image file is not a regular file: ") + target);
    if (::fchmod(fd, 0600) != 0 || ::ftruncate(fd, 0) != 0 || ::fcntl(fd, F_SETFL, 0) != 0)
        cannot_write(target, errno);
    return guard.release();
}

// Why a program of the pipeline did not run, for its error text: said by
// this process, since the child may say nothing between fork and exec.
std::string exec_failure(const char* program, int err) {
    return std::string(program) + ": " + gettext("cannot be started") + " - " + pel_utils::errno_text(err) + "\n";
}

} // namespace

struct image_pipeline_t::impl : boost::enable_shared_from_this<image_pipeline_t::impl> {
    impl(const std::string& d, const std::string& t) : device(d), target(t) {}

    void start(const callback_t& done);
    void stop() {
        boost::mutex::scoped_lock l(lock);
        if (group > 0 && ended < 2) {
            PEL_LOG(LOG_DEBUG, "Sending SIGKILL to " << -group);
            ::kill(-group, SIGKILL);
        }
    }

    void read_errors(int dd_fd, int gzip_fd, int dd_report, int gzip_report);
    void child_ended(bool is_dd, int status, const callback_t& done);

    const std::string device;
    const std::string target;
    boost::mutex lock;
    // The group's id (dd's pid) from the start until both have been reaped:
    // no process can take it while a member of the group lives.
    int group = 0;
    int ended = 0;
    outcome_t outcome;
};

void image_pipeline_t::impl::start(const callback_t& done) {
    fd_t out(open_target(target));
    pipe_t data, dd_err, gzip_err, go;
    fd_t null_in(::open("/dev/null", O_RDONLY | O_CLOEXEC));
    if (!data.open() || !dd_err.open() || !gzip_err.open() || !go.open() || null_in.get() < 0)
        throw pel_error_t("", gettext("cannot start the image programs"), errno);

    const kavex::runner::exec_plan_t dd_plan({"dd", "if=" + device, "bs=10k"});
    const kavex::runner::exec_plan_t gzip_plan({"gzip"});

    // dd leads the group and waits until gzip has joined it, so that the
    // group is whole before either program runs and Cancel reaches both.
    kavex::runner::child_setup_t dd_setup;
    dd_setup.in = null_in.get();
    dd_setup.out = data.write_end.get();
    dd_setup.err = dd_err.write_end.get();
    dd_setup.group_kind = kavex::runner::child_setup_t::own_group;
    dd_setup.gate = go.read_end.get();
    const kavex::runner::started_child_t dd = kavex::runner::start_child(dd_plan, dd_setup);
    if (dd.pid < 0)
        throw pel_error_t("", gettext("cannot start the image programs"), dd.error);
    fd_t dd_report(dd.exec_report);
    {
        boost::mutex::scoped_lock l(lock);
        group = dd.pid;
    }
    kavex::runner::child_setup_t gzip_setup;
    gzip_setup.in = data.read_end.get();
    gzip_setup.out = out.get();
    gzip_setup.err = gzip_err.write_end.get();
    gzip_setup.group_kind = kavex::runner::child_setup_t::joined_group;
    gzip_setup.group = dd.pid;
    const kavex::runner::started_child_t gzip = kavex::runner::start_child(gzip_plan, gzip_setup);
    if (gzip.pid < 0) {
        ::kill(-dd.pid, SIGKILL);
        await_child_exit(dd.pid, [](int) {});
        boost::mutex::scoped_lock l(lock);
        group = 0;
        throw pel_error_t("", gettext("cannot start the image programs"), gzip.error);
    }
    fd_t gzip_report(gzip.exec_report);
    // Also here, so that the group is complete whichever of the two runs
    // first; EACCES once gzip has run exec means it joined by itself.
    ::setpgid(gzip.pid, dd.pid);
    go.write_end.reset();

    boost::shared_ptr<impl> self = shared_from_this();
    const int dd_fd = dd_err.read_end.get();
    const int gzip_fd = gzip_err.read_end.get();
    const int dd_report_fd = dd_report.get();
    const int gzip_report_fd = gzip_report.get();
    const pid_t dd_pid = dd.pid;
    const pid_t gzip_pid = gzip.pid;
    try {
        boost::thread([self, dd_pid, gzip_pid, dd_fd, gzip_fd, dd_report_fd, gzip_report_fd, done] {
            self->read_errors(dd_fd, gzip_fd, dd_report_fd, gzip_report_fd);
            await_child_exit(dd_pid, [self, done](int status) { self->child_ended(true, status, done); });
            await_child_exit(gzip_pid, [self, done](int status) { self->child_ended(false, status, done); });
        }).detach();
    } catch (const std::exception&) {
        stop();
        await_child_exit(dd_pid, [](int) {});
        await_child_exit(gzip_pid, [](int) {});
        boost::mutex::scoped_lock l(lock);
        group = 0;
        throw pel_error_t("", gettext("cannot start the image programs"));
    }
    // The reading thread closes them.
    dd_err.read_end.release();
    gzip_err.read_end.release();
    dd_report.release();
    gzip_report.release();
}

// Both error pipes are drained together until both programs closed them: a
// program blocked on a full pipe would otherwise never end.
void image_pipeline_t::impl::read_errors(int dd_fd, int gzip_fd, int dd_report, int gzip_report) {
    struct pollfd fds[2] = {{dd_fd, POLLIN, 0}, {gzip_fd, POLLIN, 0}};
    std::string texts[2];
    int open_count = 2;
    char buf[4096];
    while (open_count > 0) {
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            const ssize_t got = ::read(fds[i].fd, buf, sizeof buf);
            if (got > 0) {
                if (texts[i].size() < errors_cap)
                    texts[i].append(buf, std::min<std::string::size_type>(got, errors_cap - texts[i].size()));
            } else if (got == 0 || errno != EINTR) {
                fds[i].fd = -1;
                --open_count;
            }
        }
    }
    ::close(dd_fd);
    ::close(gzip_fd);
    // Both programs closed their error output: each ran or ended.
    const char* const names[2] = {"dd", "gzip"};
    int reports[2] = {dd_report, gzip_report};
    for (int i = 0; i < 2; ++i) {
        int exec_error = 0;
        kavex::runner::read_exec_report(reports[i], exec_error);
        if (reports[i] >= 0)
            ::close(reports[i]);
        if (exec_error)
            texts[i] += exec_failure(names[i], exec_error);
    }
    boost::mutex::scoped_lock l(lock);
    outcome.dd_errors = texts[0];
    outcome.gzip_errors = texts[1];
}

void image_pipeline_t::impl::child_ended(bool is_dd, int status, const callback_t& done) {
    outcome_t copy;
    {
        boost::mutex::scoped_lock l(lock);
        (is_dd ? outcome.dd_status : outcome.gzip_status) = status;
        if (++ended < 2)
            return;
        group = 0;
        copy = outcome;
    }
    done(copy);
}

image_pipeline_t::image_pipeline_t(const std::string& device, const std::string& target)
    : impl_(boost::make_shared<impl>(device, target)) {}

void image_pipeline_t::start(const callback_t& done) { impl_->start(done); }

void image_pipeline_t::stop() { impl_->stop(); }

} // namespace pel
