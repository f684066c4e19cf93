#pragma once
// The command root's shell is handed by the terminal front ends, as words.
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace app_test {

// The arguments of the shell line root's shell is handed, split as that
// shell splits them.
inline std::vector<std::string> words_of(const std::string& line) {
    int out[2];
    if (::pipe(out) != 0)
        return {};
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(out[1], 1);
        ::close(out[0]);
        ::close(out[1]);
        const std::string printing = "printf '%s\\0' " + line;
        ::execl("/bin/sh", "sh", "-c", printing.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    ::close(out[1]);
    std::string text;
    char buf[4096];
    for (ssize_t n; (n = ::read(out[0], buf, sizeof buf)) > 0;)
        text.append(buf, static_cast<std::size_t>(n));
    ::close(out[0]);
    ::waitpid(pid, nullptr, 0);
    std::vector<std::string> words;
    for (std::string::size_type start = 0, end; (end = text.find('\0', start)) != std::string::npos; start = end + 1)
        words.push_back(text.substr(start, end - start));
    return words;
}

// The words of root's program's command in a shell line, from the
// program's path on; empty when the line runs no such program.
inline std::vector<std::string> file_act_words(const std::vector<std::string>& args) {
    if (args.size() != 3 || args[0] != "/bin/sh" || args[1] != "-c")
        return {};
    std::vector<std::string> words = words_of(args[2]);
    std::size_t at = 0;
    while (at < words.size() && words[at].rfind("/kavex-file-act") == std::string::npos)
        ++at;
    words.erase(words.begin(), words.begin() + static_cast<std::ptrdiff_t>(std::min(at, words.size())));
    return words;
}

} // namespace app_test
