// Report divider benchmark: the daemon's report text cut into object blocks
// when a large piece of it arrives in one call, against the same text in
// chunks of 4 KB and against the floor of copying the text once and counting
// its line feeds (the least any divider does: it looks at every byte and
// hands out every block). One text per shape of report that ends many blocks
// in one piece:
//   object lines  one line per object ("/path - Ok"), each line a block;
//   empty lines   blocks ended by an empty line, no line starting with '/';
//   open tags     lines with a daemon tag that never closes ("[1234 ..."),
//                 which are not report lines and give no block.
// Both ways must give the same blocks (the program exits 1 otherwise). The
// figures are the medians of the runs, and the ratios against the floor and
// of one call against the chunks: one call should cost about what the chunks
// do, whatever the number of blocks.
//
//   bench_report_divider [--kilobytes N] [--runs R]
//
// N is the size of each text (4096, 4 MB, unless told). Measure an
// optimised build:
//   cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DKAVEX_TESTS=OFF
//   cmake --build build-bench --target bench_report_divider && build-bench/bench/bench_report_divider
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "threats/report_divider.h"

namespace {

typedef std::chrono::steady_clock clock_type;
typedef std::vector<std::string> blocks_t;

const std::size_t chunk_size = 4096;

struct shape_t {
    const char* name;
    std::function<std::string(std::size_t)> line;
};

std::string text_of(const shape_t& shape, std::size_t bytes) {
    std::string text;
    for (std::size_t i = 0; text.size() < bytes; ++i)
        text += shape.line(i);
    return text;
}

double seconds_of(const std::function<void()>& run) {
    const clock_type::time_point start = clock_type::now();
    run();
    return std::chrono::duration<double>(clock_type::now() - start).count();
}

blocks_t in_one_call(const std::string& text) {
    report::divider_t divider;
    return divider.input(text);
}

blocks_t in_chunks(const std::string& text) {
    report::divider_t divider;
    blocks_t blocks;
    for (std::size_t at = 0; at < text.size(); at += chunk_size)
        for (std::string& b : divider.input(text.substr(at, chunk_size)))
            blocks.push_back(std::move(b));
    return blocks;
}

// What any divider does at least: every byte looked at, the text copied out.
std::size_t floor_work(const std::string& text) {
    std::string copy = text;
    return static_cast<std::size_t>(std::count(copy.begin(), copy.end(), '\n')) + copy.size();
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    long kilobytes = 4096;
    int runs = 5;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--kilobytes" && i + 1 < argc) {
            kilobytes = std::atol(argv[++i]);
        } else if (arg == "--runs" && i + 1 < argc) {
            runs = std::atoi(argv[++i]);
        } else {
            std::fprintf(stderr, "usage: bench_report_divider [--kilobytes N] [--runs R]\n");
            return 2;
        }
    }
    if (kilobytes < 1 || runs < 1) {
        std::fprintf(stderr, "--kilobytes and --runs must be positive\n");
        return 2;
    }
    const std::size_t bytes = static_cast<std::size_t>(kilobytes) * 1024;

    const shape_t shapes[] = {
        {"object lines",
         [](std::size_t i) { return "/home/user/documents/file-" + std::to_string(i) + ".txt - Ok\n"; }},
        {"empty lines",
         [](std::size_t i) { return ">/home/user/a.zip/member-" + std::to_string(i) + ".txt - Ok\n\n"; }},
        {"open tags", [](std::size_t i) { return "[" + std::to_string(i) + " /home/user/file.txt - Ok\n"; }},
    };

    std::printf("%ld KB of report text per shape, in one call and in %zu-byte chunks, median of %d runs:\n", kilobytes,
                chunk_size, runs);
    std::size_t sink = 0;
    for (const shape_t& shape : shapes) {
        const std::string text = text_of(shape, bytes);
        std::vector<double> floor_s, whole_s, chunks_s;
        blocks_t whole, chunks;
        // Alternated, so that a change in the machine's load hits all alike.
        for (int r = 0; r < runs; ++r) {
            floor_s.push_back(seconds_of([&] { sink += floor_work(text); }));
            whole_s.push_back(seconds_of([&] { whole = in_one_call(text); }));
            chunks_s.push_back(seconds_of([&] { chunks = in_chunks(text); }));
        }
        if (whole != chunks) {
            std::fprintf(stderr, "%s: one call and the chunks give different blocks\n", shape.name);
            return 1;
        }
        const double f = std::max(median(floor_s), 1e-9), w = median(whole_s), c = std::max(median(chunks_s), 1e-9);
        std::printf("\n%s (%zu blocks):\n", shape.name, whole.size());
        std::printf("  %-28s %10.4f s\n", "floor (copy and count)", f);
        std::printf("  %-28s %10.4f s\n", "one call", w);
        std::printf("  %-28s %10.4f s\n", "4 KB chunks", c);
        std::printf("  %s: one call / floor %8.1f, chunks / floor %8.1f, one call / chunks %8.2f\n", shape.name, w / f,
                    c / f, w / c);
    }
    return sink == 0 ? 1 : 0;
}
