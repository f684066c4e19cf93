#include "runner/exec_plan.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace kavex {
namespace runner {

namespace {

// Where execvp looks when PATH is not set (the C library's _CS_PATH).
const char* const default_search_path = "/bin:/usr/bin";

char* text_of(const std::string& s) { return const_cast<char*>(s.c_str()); }

// The first "dir/name" along `search` that is an executable regular file.
// Otherwise "" and why: EACCES when one was found but may not be executed,
// ENOENT when there is none.
std::string search(const std::string& name, const std::string& search_path, int& error) {
    error = ENOENT;
    std::string::size_type from = 0;
    for (;;) {
        const std::string::size_type colon = search_path.find(':', from);
        const std::string dir = search_path.substr(from, colon == std::string::npos ? std::string::npos : colon - from);
        // An empty entry is the working directory, as for the shell.
        const std::string candidate = (dir.empty() ? std::string(".") : dir) + "/" + name;
        struct stat st;
        if (::stat(candidate.c_str(), &st) == 0) {
            if (S_ISREG(st.st_mode) && ::access(candidate.c_str(), X_OK) == 0) {
                error = 0;
                return candidate;
            }
            error = EACCES;
        }
        if (colon == std::string::npos)
            return std::string();
        from = colon + 1;
    }
}

} // namespace

exec_plan_t::exec_plan_t(const std::vector<std::string>& argv, const std::string& program) : args_(argv) {
    const std::string file = !program.empty() ? program : args_.empty() ? std::string() : args_.front();
    if (file.empty()) {
        search_error_ = ENOENT;
    } else if (file.find('/') != std::string::npos) {
        path_ = file;
    } else {
        const char* in_env = std::getenv("PATH");
        path_ = search(file, in_env ? in_env : default_search_path, search_error_);
    }
    for (const std::string& a : args_)
        argv_.push_back(text_of(a));
    argv_.push_back(nullptr);
    shell_argv_.push_back(const_cast<char*>("/bin/sh"));
    shell_argv_.push_back(text_of(path_));
    for (std::size_t i = 1; i < args_.size(); ++i)
        shell_argv_.push_back(text_of(args_[i]));
    shell_argv_.push_back(nullptr);
}

} // namespace runner
} // namespace kavex
