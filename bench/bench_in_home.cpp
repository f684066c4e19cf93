// Runs a command in the benchmarks' throw-away home (bench_home.h): the
// staged program as bench_startup starts it, under a profiler for instance.
// The home, and the stand-in daemon a start brings up, go when the command
// ends.
//
//   bench_in_home [--history N] -- valgrind --tool=callgrind
//       build-rel/stage/opt/kavex/kavex-pel
//
// --history N first writes ".results" and ".journal" of N records each, as
// bench_startup does for its long-history start.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "bench_home.h"
#include "bench_history.h"

extern char** environ;

int main(int argc, char** argv) {
    long history = 0;
    int i = 1;
    for (; i < argc && std::strcmp(argv[i], "--") != 0; ++i) {
        if (std::strcmp(argv[i], "--history") == 0 && i + 1 < argc)
            history = std::atol(argv[++i]);
        else {
            std::fprintf(stderr, "usage: bench_in_home [--history N] -- command [arguments]\n");
            return 2;
        }
    }
    if (i + 1 >= argc) {
        std::fprintf(stderr, "usage: bench_in_home [--history N] -- command [arguments]\n");
        return 2;
    }
    bench::home_t home;
    if (history > 0)
        bench::write_history(history);
    std::fprintf(stderr, "home: %s\n", home.path.c_str());
    pid_t pid = -1;
    if (posix_spawnp(&pid, argv[i + 1], nullptr, nullptr, argv + i + 1, environ) != 0) {
        std::fprintf(stderr, "cannot start %s\n", argv[i + 1]);
        return 1;
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}
