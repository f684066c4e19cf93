#pragma once
// Everyday front of pel_process_sync_t: run a program (no shell) to its end on
// the calling thread. Each throws std::logic_error "cannot popen2" when the
// child cannot be started; a program that cannot be executed gives the status
// 32512 and empty texts.
#include <string>
#include <vector>

namespace pel {

// The raw wait status.
int pel_system(const std::string& path, const std::vector<std::string>& args);

// Standard output; `err` receives standard error. The status is not looked at.
std::string get_output(const std::string& path, const std::vector<std::string>& args, std::string& err);
std::string get_output(const std::string& path, const std::vector<std::string>& args);
// The argument vector is the path alone.
std::string get_output(const std::string& path);

// Standard output of a program that answers from what the machine knows at
// once (mount, which), run for at most 10 seconds: past that it is stopped
// and gives nothing, so that the GTK thread, which waits for it, never waits
// longer. `err` receives standard error, or why the run gave nothing. Staged
// builds let KAVEX_TEST_LOCAL_PROGRAM_BOUND_MS shorten the bound. Never
// throws for the program.
std::string get_local_output(const std::string& path, const std::vector<std::string>& args, std::string& err);

} // namespace pel
