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

} // namespace pel
