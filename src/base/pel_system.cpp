/*
 * Wrappers that run a program to its end. pel_system and get_output create a pel_process_sync_t,
 * call start() and read its status or texts. get_local_output goes through run_bounded instead,
 * with a bound of 10000 ms unless staged_wait_ms gives another.
 */
#include "base/pel_system.h"

#include "base/pel_process_bounded.h"
#include "base/pel_process_sync.h"
#include "base/staged_wait.h"

namespace pel {

int pel_system(const std::string& path, const std::vector<std::string>& args) {
    pel_process_sync_t p(path, args);
    p.start();
    return p.get_status();
}

std::string get_output(const std::string& path, const std::vector<std::string>& args, std::string& err) {
    pel_process_sync_t p(path, args);
    p.start();
    err = p.get_stderr();
    return p.get_stdout();
}

std::string get_output(const std::string& path, const std::vector<std::string>& args) {
    std::string err;
    return get_output(path, args, err);
}

std::string get_output(const std::string& path) { return get_output(path, std::vector<std::string>(1, path)); }

std::string get_local_output(const std::string& path, const std::vector<std::string>& args, std::string& err) {
    const bounded_run_t run = run_bounded(path, args, staged_wait_ms("KAVEX_TEST_LOCAL_PROGRAM_BOUND_MS", 10 * 1000));
    // What a program stopped half way wrote is no answer: a list cut short,
    // a path cut short.
    if (!run.failure.empty()) {
        // The path leads the message, so a caller that logs err can tell which program failed: the
        // path, a space, then run.failure.
        err = path + " " + run.failure;
        return std::string();
    }
    err = run.err;
    return run.out;
}

} // namespace pel
