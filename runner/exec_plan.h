#pragma once
// A program and its argument vector made ready for an exec in a child before
// the child is forked: the vectors of C strings, and the program's file found
// in PATH as execvp(3) would find it. The child of a threaded program may
// make only async-signal-safe calls until its exec, so nothing is allocated,
// looked up or searched there.
#include <string>
#include <vector>

namespace kavex {
namespace runner {

class exec_plan_t {
public:
    // `argv` is the whole argument vector, the program's name first;
    // `program` the file to run, searched in PATH when it has no slash, or
    // empty for argv's first element.
    explicit exec_plan_t(const std::vector<std::string>& argv, const std::string& program = std::string());
    exec_plan_t(const exec_plan_t&) = delete;
    exec_plan_t& operator=(const exec_plan_t&) = delete;

    // The file to execute; null when none was found, and search_error()
    // then says why (ENOENT, EACCES, ...).
    const char* path() const { return search_error_ ? nullptr : path_.c_str(); }
    int search_error() const { return search_error_; }
    char* const* argv() const { return argv_.data(); }
    // For a file the system cannot execute by itself (ENOEXEC: a script
    // without a "#!" line): "/bin/sh" runs it with the same arguments, as
    // execvp does.
    char* const* shell_argv() const { return shell_argv_.data(); }

private:
    std::vector<std::string> args_;
    std::string path_;
    int search_error_ = 0;
    std::vector<char*> argv_;
    std::vector<char*> shell_argv_;
};

} // namespace runner
} // namespace kavex
