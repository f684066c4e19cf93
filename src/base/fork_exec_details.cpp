#include "base/fork_exec_details.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

#include "base/child_exit.h"
#include "base/errno_text.h"
#include "log/pel_log.h"
#include "runner/child_start.h"

namespace pel {

namespace {

void close_pipes(int (*pipes)[2], int count) {
    for (int i = 0; i < count; ++i) {
        close(pipes[i][0]);
        close(pipes[i][1]);
    }
}

// Closes the three streams whatever happens while the output is read.
struct streams_closer_t {
    fork_exec_details_t& owner;
    FILE** files;
    ~streams_closer_t() { owner.pclose2(files); }
};

} // namespace

int fork_exec_details_t::popen2(const char* path, char** argv, FILE** files) {
    enum { out_pipe, in_pipe, err_pipe };
    int pipes[3][2];
    for (int i = 0; i < 3; ++i) {
        // Close-on-exec, so that children another thread starts meanwhile do
        // not keep these pipes open.
        if (pipe2(pipes[i], O_CLOEXEC) != 0) {
            close_pipes(pipes, i);
            return 0;
        }
    }

    std::vector<std::string> args;
    for (char** a = argv; a && *a; ++a)
        args.push_back(*a);
    const kavex::runner::exec_plan_t plan(args, path);
    kavex::runner::child_setup_t setup;
    setup.in = pipes[in_pipe][0];
    setup.out = pipes[out_pipe][1];
    setup.err = pipes[err_pipe][1];
    const kavex::runner::started_child_t child = kavex::runner::start_child(plan, setup);
    if (child.pid < 0) {
        close_pipes(pipes, 3);
        return 0;
    }
    close_exec_report();
    exec_report_ = child.exec_report;

    close(pipes[out_pipe][1]);
    close(pipes[in_pipe][0]);
    close(pipes[err_pipe][1]);
    files[0] = fdopen(pipes[out_pipe][0], "r");
    files[1] = fdopen(pipes[in_pipe][1], "w");
    files[2] = fdopen(pipes[err_pipe][0], "r");
    const int ends[3] = {pipes[out_pipe][0], pipes[in_pipe][1], pipes[err_pipe][0]};
    if (files[0] && files[1] && files[2])
        return child.pid;
    for (int i = 0; i < 3; ++i) {
        if (files[i])
            fclose(files[i]);
        else
            close(ends[i]);
        files[i] = nullptr;
    }
    close_exec_report();
    // The child runs on, its pipes closed, and is reaped like any other.
    await_child_exit(child.pid, [](int) {});
    return 0;
}

int fork_exec_details_t::pclose2(FILE** files) {
    for (int i = 0; i < 3; ++i) {
        if (files[i]) {
            fclose(files[i]);
            files[i] = nullptr;
        }
    }
    close_exec_report();
    return 0;
}

fork_exec_details_t::~fork_exec_details_t() { close_exec_report(); }

void fork_exec_details_t::close_exec_report() {
    if (exec_report_ >= 0)
        close(exec_report_);
    exec_report_ = -1;
}

void fork_exec_details_t::do_fork_exec(const std::string& path, const std::vector<std::string>& args, std::string& out,
                                       std::string& err) {
    std::vector<char*> argv;
    argv.reserve(args.size() + 1);
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    FILE* files[3] = {nullptr, nullptr, nullptr};
    const int pid = popen2(path.c_str(), argv.data(), files);
    if (pid == 0)
        throw std::logic_error("cannot popen2");
    streams_closer_t closer{*this, files};
    set_pid(pid);

    fclose(files[1]);
    files[1] = nullptr;

    // Both pipes are drained together: a child that fills one of them while
    // we wait on the other would otherwise never finish.
    struct pollfd fds[2] = {{fileno(files[0]), POLLIN, 0}, {fileno(files[2]), POLLIN, 0}};
    std::string* sinks[2] = {&out, &err};
    int open_count = 2;
    char buf[4096];
    while (open_count > 0) {
        const int n = poll(fds, 2, -1);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throw std::logic_error("cannot read the output of " + path);
        }
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            const ssize_t got = read(fds[i].fd, buf, sizeof buf);
            if (got > 0) {
                sinks[i]->append(buf, static_cast<size_t>(got));
            } else if (got == 0 || errno != EINTR) {
                fds[i].fd = -1; // end of file: poll skips negative descriptors
                --open_count;
            }
        }
    }
    // Both outputs are closed: the child has executed its program or ended.
    // A failed exec is said here, where a log line cannot hang the child on
    // a lock.
    int exec_error = 0;
    kavex::runner::read_exec_report(exec_report_, exec_error);
    if (exec_error)
        PEL_LOG(LOG_WARNING, "cannot execute " << path << " - " << pel_utils::errno_text(exec_error));
}

} // namespace pel
