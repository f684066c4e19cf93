// The queue of scans waiting for the scanner taking a large pick from the
// file manager, on the GTK thread: the pick's paths appended in the pieces a
// second start hands over (6000 a piece), against the floor of copying the
// same paths into one list. Linear, the cost of one path is the same for
// every size of pick; the old queue looked each path up in all that waited.
//
//   bench_waiting_scans [--files N] [--runs R]
//
// N paths in the largest pick (100000 unless told); the smaller picks are a
// tenth and a hundredth of it. Each figure is the median of R runs (5).
// Measure an optimised build:
//   cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DKAVEX_TESTS=OFF
//   cmake --build build-bench --target bench_waiting_scans && build-bench/bench/bench_waiting_scans
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "scanner/scanning_pathes.h"

namespace {

typedef std::chrono::steady_clock clock_type;

const size_t piece = 6000;

std::vector<std::string> pick(size_t count) {
    std::vector<std::string> paths;
    paths.reserve(count);
    for (size_t i = 0; i < count; ++i)
        paths.push_back("/home/user/Documents/minutes of the regional meeting of the northern office " +
                        std::to_string(100000 + i) + ".txt");
    return paths;
}

double seconds_since(clock_type::time_point start) {
    return std::chrono::duration<double>(clock_type::now() - start).count();
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    size_t files = 100000;
    int runs = 5;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--files" && i + 1 < argc) {
            files = std::strtoul(argv[++i], nullptr, 10);
        } else if (arg == "--runs" && i + 1 < argc) {
            runs = std::atoi(argv[++i]);
        } else {
            std::fprintf(stderr, "usage: bench_waiting_scans [--files N] [--runs R]\n");
            return 2;
        }
    }
    if (files < 100 || runs < 1) {
        std::fprintf(stderr, "--files must be 100 or more, --runs positive\n");
        return 2;
    }
    std::printf("a pick appended in pieces of %zu paths, per path, median of %d runs:\n", piece, runs);
    for (const size_t count : {files / 100, files / 10, files}) {
        const std::vector<std::string> paths = pick(count);
        std::vector<double> floor_s, queue_s;
        for (int r = 0; r < runs; ++r) {
            clock_type::time_point start = clock_type::now();
            std::vector<std::string> copy;
            for (size_t from = 0; from < count; from += piece)
                copy.insert(copy.end(), paths.begin() + from, paths.begin() + std::min(count, from + piece));
            floor_s.push_back(seconds_since(start));
            if (copy.size() != count)
                return 1;

            pel::scanning_pathes_t queue;
            start = clock_type::now();
            for (size_t from = 0; from < count; from += piece)
                queue.append(
                    std::vector<std::string>(paths.begin() + from, paths.begin() + std::min(count, from + piece)),
                    {"/home/user/.cache"});
            queue_s.push_back(seconds_since(start));
            if (queue.get().size() != count)
                return 1;
        }
        const double f = std::max(median(floor_s), 1e-9) / count * 1e9;
        const double q = median(queue_s) / count * 1e9;
        std::printf("  %7zu paths: floor (copy) %8.1f ns   queue %8.1f ns   queue / floor %6.2f\n", count, f, q, q / f);
    }
    return 0;
}
