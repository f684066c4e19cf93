#pragma once
// Fork, pipes and reading shared by the two capturing runners.
#include <cstdio>
#include <string>
#include <vector>

namespace pel {

class fork_exec_details_t {
public:
    fork_exec_details_t() = default;
    fork_exec_details_t(const fork_exec_details_t&) = delete;
    fork_exec_details_t& operator=(const fork_exec_details_t&) = delete;

    virtual void set_pid(int pid) = 0;

    // Starts `path` (searched in PATH when it has no slash) with `argv` and
    // three pipes; `files` receives the read stream of the child's standard
    // output, the write stream of its standard input and the read stream of
    // its standard error. Returns the process id, 0 on failure.
    int popen2(const char* path, char** argv, FILE** files);

    // Closes the streams that are open; the child is left to the reaper.
    int pclose2(FILE** files);

    // Runs `path` with `args` (the whole argument vector), standard input at
    // end of file, and appends everything it writes to standard output and
    // standard error to `out` and `err`. Throws std::logic_error
    // "cannot popen2" when the child or its pipes cannot be made. A program
    // that cannot be executed ends with 127, and why is logged.
    void do_fork_exec(const std::string& path, const std::vector<std::string>& args, std::string& out,
                      std::string& err);

protected:
    virtual ~fork_exec_details_t();

private:
    void close_exec_report();

    // The exec report of the child popen2 started last (runner/child_start.h).
    int exec_report_ = -1;
};

} // namespace pel
