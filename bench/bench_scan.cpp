// Scan benchmark: builds a tree of files in a temporary directory, measures the
// floor (one thread reading every byte once, and find | xargs cat as an outside
// reference), then scans the tree through the stand-in daemon with one
// connection and with the path scanner's four, with a warm cache. Prints files
// per second, the ratio of the four-thread scan to the floor, the peak memory
// the scan added, and checks that exactly the EICAR files were reported.
//
//   bench_scan [--files N] [--runs R] [--daemon PATH] [--keep]
//
// Measure an optimised build, not the sanitizer build of the tests:
//   cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DKAVEX_TESTS=OFF
//   cmake --build build-bench --target bench_scan && build-bench/bench/bench_scan
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_service.hpp>

#include "kavexdc/kavexd_connector.h"
#include "kavexdc/kavexd_scanner.h"

namespace {

typedef std::chrono::steady_clock clock_type;

double seconds_since(clock_type::time_point start) {
    return std::chrono::duration<double>(clock_type::now() - start).count();
}

std::string eicar() {
    return std::string("X5O!P%@AP[4\\PZX54(P^)7CC)7}$") + "EICAR-STANDARD-ANTIVIRUS-TEST-FILE!$H+H*";
}

struct tree_t {
    std::string root;
    std::vector<std::string> files;
    std::set<std::string> infected;
    uint64_t bytes = 0;
};

// Nested folders (dN/sM/files), sizes spread log-uniformly from 0 to 256 KiB
// so that small files dominate as on a real disk, every 1000th file infected.
tree_t make_tree(const std::string& root, size_t count) {
    tree_t t;
    t.root = root;
    std::mt19937 rng(12345);
    std::uniform_real_distribution<double> exponent(0.0, 18.0);
    std::string block(256 * 1024, '\0');
    for (size_t i = 0; i < block.size(); ++i)
        block[i] = static_cast<char>('a' + (i * 7919) % 26);
    for (size_t i = 0; i < count; ++i) {
        const std::string dir = root + "/d" + std::to_string(i % 20) + "/s" + std::to_string((i / 20) % 10) +
                                (i % 3 == 0 ? "/deep" : "");
        std::filesystem::create_directories(dir);
        const std::string path = dir + "/f" + std::to_string(i);
        size_t size = static_cast<size_t>(std::pow(2.0, exponent(rng))) - 1;
        std::string content = block.substr(0, std::min(size, block.size()));
        if (i % 1000 == 500) {
            content = content.substr(0, content.size() / 2) + eicar() + content.substr(content.size() / 2);
            t.infected.insert(path);
        }
        std::ofstream(path, std::ios::binary) << content;
        t.files.push_back(path);
        t.bytes += content.size();
    }
    return t;
}

uint64_t read_tree(const std::string& dir) {
    uint64_t total = 0;
    DIR* d = opendir(dir.c_str());
    if (!d)
        return 0;
    static char buf[256 * 1024];
    while (dirent* e = readdir(d)) {
        if (!strcmp(e->d_name, ".") || !strcmp(e->d_name, ".."))
            continue;
        const std::string p = dir + "/" + e->d_name;
        struct stat st;
        if (lstat(p.c_str(), &st) != 0)
            continue;
        if (S_ISDIR(st.st_mode)) {
            total += read_tree(p);
        } else if (S_ISREG(st.st_mode)) {
            const int fd = open(p.c_str(), O_RDONLY);
            for (ssize_t n; fd >= 0 && (n = read(fd, buf, sizeof buf)) > 0;)
                total += static_cast<uint64_t>(n);
            if (fd >= 0)
                close(fd);
        }
    }
    closedir(d);
    return total;
}

int run(const std::vector<std::string>& argv) {
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        execv(args[0], args.data());
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return status;
}

long status_kib(const char* field) {
    std::ifstream in("/proc/self/status");
    for (std::string line; std::getline(in, line);)
        if (line.compare(0, strlen(field), field) == 0)
            return std::atol(line.c_str() + strlen(field));
    return -1;
}

void reset_peak() {
    // Writing 5 to clear_refs resets the peak resident size (Linux 4.0 on).
    std::ofstream("/proc/self/clear_refs") << "5";
}

// CPU seconds (user and system) a process has used so far.
double cpu_seconds(const std::string& pid) {
    std::ifstream in("/proc/" + pid + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t close = text.rfind(')');
    if (close == std::string::npos)
        return 0;
    std::istringstream fields(text.substr(close + 2));
    std::string skip;
    for (int i = 3; i < 14; ++i)
        fields >> skip;
    double utime = 0, stime = 0;
    fields >> utime >> stime;
    return (utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

struct scan_outcome_t {
    double seconds;
    std::set<std::string> reported;
    size_t errors = 0;
    long peak_kib = 0;
};

scan_outcome_t scan_with_scanner(const std::string& socket, const std::string& root) {
    boost::asio::io_service io;
    auto work = boost::asio::make_work_guard(io);
    std::thread io_thread([&io] { io.run(); });
    scan_outcome_t out;
    std::mutex m;
    std::condition_variable cv;
    bool done = false;
    {
        kavexd_scanner_t scanner(io, socket);
        scanner.on_result.connect([&](const daemon_result_t& r) {
            std::lock_guard<std::mutex> lock(m);
            if (r.error())
                ++out.errors;
            else
                out.reported.insert(r.path());
        });
        scanner.on_scanning_completed.connect([&] {
            std::lock_guard<std::mutex> lock(m);
            done = true;
            cv.notify_all();
        });
        const long before = status_kib("VmRSS:");
        reset_peak();
        const auto start = clock_type::now();
        kavexd_settings_t settings;
        scanner.scan(root, settings);
        std::unique_lock<std::mutex> lock(m);
        cv.wait(lock, [&] { return done; });
        out.seconds = seconds_since(start);
        out.peak_kib = status_kib("VmHWM:") - before;
    }
    work.reset();
    io_thread.join();
    return out;
}

scan_outcome_t scan_with_one_connection(const std::string& socket, const tree_t& tree) {
    // What one scanning thread does: one connection, one file after another.
    boost::asio::io_service io;
    kavexd_settings_t settings;
    kavexd_connector_t c(io, socket, settings);
    scan_outcome_t out;
    const auto start = clock_type::now();
    for (const std::string& f : tree.files) {
        const daemon_result_t r = c.scan_file(f);
        if (r.error())
            ++out.errors;
        else if (!r.ok())
            out.reported.insert(r.path());
    }
    out.seconds = seconds_since(start);
    return out;
}

} // namespace

int main(int argc, char** argv) {
    size_t files = 20000;
    int runs = 3;
    bool keep = false;
    std::string daemon = KAVEX_BENCH_DAEMON;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--files" && i + 1 < argc)
            files = std::stoul(argv[++i]);
        else if (a == "--runs" && i + 1 < argc)
            runs = std::stoi(argv[++i]);
        else if (a == "--daemon" && i + 1 < argc)
            daemon = argv[++i];
        else if (a == "--keep")
            keep = true;
        else {
            std::fprintf(stderr, "usage: bench_scan [--files N] [--runs R] [--daemon PATH] [--keep]\n");
            return 2;
        }
    }

    char tmpl[] = "/tmp/kavex-bench-XXXXXX";
    if (!mkdtemp(tmpl)) {
        std::perror("mkdtemp");
        return 1;
    }
    const std::string top = tmpl;
    const std::string root = top + "/tree";
    std::printf("building %zu files under %s ...\n", files, root.c_str());
    const tree_t tree = make_tree(root, files);
    std::printf("tree: %zu files, %.1f MiB, %zu with the EICAR string\n", tree.files.size(),
                tree.bytes / 1048576.0, tree.infected.size());

    const std::string socket = top + "/daemon.sock";
    const std::string pid_file = top + "/kavexd.pid";
    std::ofstream(top + "/kavex32.ini") << "[Daemon]\nSocket = " << socket << "\nPidFile = " << pid_file
                                        << "\n[Test]\nOwnerPid = " << getpid() << "\n";
    if (run({daemon, "-ini=" + top + "/kavex32.ini"}) != 0) {
        std::fprintf(stderr, "cannot start the stand-in daemon %s\n", daemon.c_str());
        return 1;
    }

    pid_t daemon_pid = 0;
    std::ifstream(pid_file) >> daemon_pid;
    const std::string daemon_proc = std::to_string(daemon_pid);

    read_tree(root);   // warm the cache
    std::vector<double> floor_s, find_s, one_s, four_s, four_cpu_client, four_cpu_daemon, one_cpu;
    long peak_kib = 0;   // the largest of all runs: later runs reuse memory freed by earlier ones
    scan_outcome_t four, one;
    for (int r = 0; r < runs; ++r) {
        auto start = clock_type::now();
        const uint64_t got = read_tree(root);
        floor_s.push_back(seconds_since(start));
        if (got != tree.bytes)
            std::fprintf(stderr, "floor read %llu bytes, expected %llu\n", (unsigned long long)got,
                         (unsigned long long)tree.bytes);

        start = clock_type::now();
        run({"/bin/sh", "-c", "find \"$1\" -type f -print0 | xargs -0 cat > /dev/null", "sh", root});
        find_s.push_back(seconds_since(start));

        double c0 = cpu_seconds("self"), d0 = cpu_seconds(daemon_proc);
        one = scan_with_one_connection(socket, tree);
        one_s.push_back(one.seconds);
        one_cpu.push_back(cpu_seconds("self") - c0 + cpu_seconds(daemon_proc) - d0);

        c0 = cpu_seconds("self");
        d0 = cpu_seconds(daemon_proc);
        four = scan_with_scanner(socket, root);
        four_s.push_back(four.seconds);
        peak_kib = std::max(peak_kib, four.peak_kib);
        four_cpu_client.push_back(cpu_seconds("self") - c0);
        four_cpu_daemon.push_back(cpu_seconds(daemon_proc) - d0);
    }

    const double n = static_cast<double>(tree.files.size());
    const double floor_m = median(floor_s), find_m = median(find_s), one_m = median(one_s), four_m = median(four_s);
    std::printf("\nmedian of %d runs, warm cache:\n", runs);
    std::printf("  %-44s %8.3f s %10.0f files/s\n", "floor: C++ walk reading every byte", floor_m, n / floor_m);
    std::printf("  %-44s %8.3f s %10.0f files/s\n", "reference: find | xargs cat", find_m, n / find_m);
    std::printf("  %-44s %8.3f s %10.0f files/s\n", "one connection (one scanning thread's work)", one_m, n / one_m);
    std::printf("  %-44s %8.3f s %10.0f files/s\n", "kavexd_scanner_t, four scanning threads", four_m, n / four_m);
    std::printf("\n  four-thread scan / floor: %.2f (target: at most 1.5)\n", four_m / floor_m);
    std::printf("  one connection / floor:   %.2f\n", one_m / floor_m);
    std::printf("  CPU seconds, one connection (client + daemon): %.3f\n", median(one_cpu));
    std::printf("  CPU seconds, four threads: client %.3f, daemon %.3f; busy cores during the scan: %.1f\n",
                median(four_cpu_client), median(four_cpu_daemon),
                (median(four_cpu_client) + median(four_cpu_daemon)) / four_m);
    std::printf("  peak memory added by the four-thread scan: %ld KiB (tree: %.0f KiB)\n", peak_kib,
                tree.bytes / 1024.0);

    const bool exact = four.reported == tree.infected && one.reported == tree.infected && four.errors == 0 &&
                       one.errors == 0;
    std::printf("  reported exactly the %zu EICAR files: %s\n", tree.infected.size(), exact ? "yes" : "NO");

    pid_t pid = 0;
    std::ifstream(pid_file) >> pid;
    if (pid > 0 && kill(pid, SIGTERM) == 0) {
        // The daemon removes its socket and pid file on its way out; let it
        // finish before the directory goes.
        for (int i = 0; i < 500 && access(pid_file.c_str(), F_OK) == 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (!keep) {
        std::error_code ec;
        std::filesystem::remove_all(top, ec);
    }
    return exact ? 0 : 1;
}
