#pragma once
// Runs a program to its end on the calling thread and captures its standard
// output, its standard error and its raw wait status.
#include <string>
#include <vector>

#include <boost/shared_ptr.hpp>

namespace pel {

class pel_process_sync_t {
public:
    // `args` is the whole argument vector, the program name first. No shell
    // is involved unless the caller runs one.
    pel_process_sync_t(const std::string& path, const std::vector<std::string>& args);

    pel_process_sync_t(const pel_process_sync_t&) = delete;
    pel_process_sync_t& operator=(const pel_process_sync_t&) = delete;

    // Returns once the exit status is known. Must not run on the thread that
    // reaps children. Throws std::logic_error "cannot popen2" when the child
    // cannot be started; a program that cannot be executed is no exception
    // but the status 32512 (exit code 127), and why is logged.
    void start();

    // Raw wait status (exit code times 256 for a normal exit), -1 before
    // start() has finished.
    int get_status() const;
    std::string get_stdout() const;
    std::string get_stderr() const;

    struct impl;

private:
    boost::shared_ptr<impl> impl_;
};

} // namespace pel
