#include "base/fork_exec_details.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

#include "base/child_exit.h"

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

    // The child starts with the default signals (fork_reaped_child) and
    // never leaves here.
    const pid_t pid = fork_reaped_child();
    if (pid == 0) {
        setsid();
        close(pipes[out_pipe][0]);
        dup2(pipes[out_pipe][1], 1);
        close(pipes[out_pipe][1]);
        close(pipes[in_pipe][1]);
        dup2(pipes[in_pipe][0], 0);
        close(pipes[in_pipe][0]);
        close(pipes[err_pipe][0]);
        dup2(pipes[err_pipe][1], 2);
        close(pipes[err_pipe][1]);
        for (int fd = 3; fd < 1024; ++fd)
            close(fd);
        execvp(path, argv);
        _exit(127);
    }
    if (pid < 0) {
        close_pipes(pipes, 3);
        return 0;
    }

    close(pipes[out_pipe][1]);
    close(pipes[in_pipe][0]);
    close(pipes[err_pipe][1]);
    files[0] = fdopen(pipes[out_pipe][0], "r");
    files[1] = fdopen(pipes[in_pipe][1], "w");
    files[2] = fdopen(pipes[err_pipe][0], "r");
    const int ends[3] = {pipes[out_pipe][0], pipes[in_pipe][1], pipes[err_pipe][0]};
    if (files[0] && files[1] && files[2])
        return pid;
    for (int i = 0; i < 3; ++i) {
        if (files[i])
            fclose(files[i]);
        else
            close(ends[i]);
        files[i] = nullptr;
    }
    // The child runs on, its pipes closed, and is reaped like any other.
    await_child_exit(pid, [](int) {});
    return 0;
}

int fork_exec_details_t::pclose2(FILE** files) {
    for (int i = 0; i < 3; ++i) {
        if (files[i]) {
            fclose(files[i]);
            files[i] = nullptr;
        }
    }
    return 0;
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
}

} // namespace pel
