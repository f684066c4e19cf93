// Job-queue benchmark: a worker thread reports N results (400,000 unless
// told otherwise) to a view on the GTK thread, once with one plain
// pel_io_t::post per result (the floor the coalescing is compared with) and
// once through a coalesced_refresh_t. For each way it measures, in one run,
// the time from the first report until the view has taken in the last one
// and the peak length of the job queue, and prints the medians and the ratios
// plain / coalesced. Every view update stands in for a redraw by formatting
// a status line.
//
//   bench_coalesced_refresh [--posts N] [--runs R]
//
// Measure an optimised build, not the sanitizer build of the tests:
//   cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DKAVEX_TESTS=OFF
//   cmake --build build-bench --target bench_coalesced_refresh && build-bench/bench/bench_coalesced_refresh
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <glib.h>

#include "base/coalesced_refresh.h"
#include "base/pel_io.h"

namespace {

typedef std::chrono::steady_clock clock_type;

struct outcome_t {
    double seconds;
    size_t peak_queue;
};

// What a scan view shows: how many results, and the latest one.
struct view_t {
    long results = 0;
    long last = -1;
    unsigned long drawn = 0;

    void redraw() {
        char line[128];
        const int n = std::snprintf(line, sizeof line, "%ld objects scanned, last: /home/user/file-%ld", results, last);
        drawn += static_cast<unsigned long>(n);
    }
};

struct tally_t {
    long results = 0;
    long last = -1;
};

class peak_t {
public:
    void sample(size_t queued) {
        size_t seen = peak_;
        while (queued > seen && !peak_.compare_exchange_weak(seen, queued)) {
        }
    }
    size_t get() const { return peak_; }

private:
    std::atomic<size_t> peak_{0};
};

// Runs `report(i)` for every result on a worker thread while this thread
// turns the main loop until the view has taken in all of them.
outcome_t measure(pel::pel_io_t& io, const view_t& view, long posts, const std::function<void(long)>& report) {
    peak_t peak;
    const clock_type::time_point start = clock_type::now();
    std::thread worker([&] {
        for (long i = 0; i < posts; ++i) {
            report(i);
            if (i % 64 == 0)
                peak.sample(io.queued());
        }
    });
    while (view.results < posts) {
        peak.sample(io.queued());
        g_main_context_iteration(nullptr, TRUE);
    }
    const double seconds = std::chrono::duration<double>(clock_type::now() - start).count();
    worker.join();
    if (view.last != posts - 1) {
        std::fprintf(stderr, "the view missed the last result (%ld)\n", view.last);
        std::exit(1);
    }
    return outcome_t{seconds, peak.get()};
}

outcome_t plain(pel::pel_io_t& io, long posts) {
    view_t view;
    return measure(io, view, posts, [&](long i) {
        io.post(
            [&view, i] {
                ++view.results;
                view.last = i;
                view.redraw();
            },
            0);
    });
}

outcome_t coalesced(pel::pel_io_t& io, long posts) {
    view_t view;
    pel::coalesced_refresh_t<tally_t> refresh(io, [&view](tally_t& t) {
        view.results += t.results;
        view.last = t.last;
        view.redraw();
    });
    const pel::coalesced_refresh_t<tally_t>::poster_t poster = refresh.poster();
    return measure(io, view, posts, [&](long i) {
        poster.update([i](tally_t& t) {
            ++t.results;
            t.last = i;
        });
    });
}

template <class T>
T median(std::vector<T> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    long posts = 400000;
    int runs = 5;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--posts" && i + 1 < argc) {
            posts = std::atol(argv[++i]);
        } else if (arg == "--runs" && i + 1 < argc) {
            runs = std::atoi(argv[++i]);
        } else {
            std::fprintf(stderr, "usage: bench_coalesced_refresh [--posts N] [--runs R]\n");
            return 2;
        }
    }
    if (posts < 1 || runs < 1) {
        std::fprintf(stderr, "--posts and --runs must be positive\n");
        return 2;
    }

    pel::pel_io_t io;
    std::vector<double> plain_s, coalesced_s;
    std::vector<size_t> plain_peak, coalesced_peak;
    // Alternated, so that a change in the machine's load hits both alike.
    for (int r = 0; r < runs; ++r) {
        const outcome_t p = plain(io, posts);
        const outcome_t c = coalesced(io, posts);
        plain_s.push_back(p.seconds);
        plain_peak.push_back(p.peak_queue);
        coalesced_s.push_back(c.seconds);
        coalesced_peak.push_back(c.peak_queue);
    }

    const double ps = median(plain_s), cs = median(coalesced_s);
    const size_t pq = median(plain_peak), cq = median(coalesced_peak);
    std::printf("%ld results from one worker thread, median of %d runs:\n", posts, runs);
    std::printf("  %-34s %8.3f s   peak queue %8zu jobs\n", "plain post per result (floor)", ps, pq);
    std::printf("  %-34s %8.3f s   peak queue %8zu jobs\n", "coalesced_refresh_t", cs, cq);
    std::printf("\n  time, plain / coalesced:       %8.1f\n", ps / cs);
    std::printf("  peak queue, plain / coalesced: %8.1f\n", double(pq) / double(std::max<size_t>(cq, 1)));
    return 0;
}
