// Scan benchmark: builds a tree of files in a temporary directory, then, in
// every run and with a warm cache, measures the floor (reading every byte once
// with one thread, and with as many threads as the scanner uses), four bare
// connections doing the scanner's requests over the known file list, one
// connection, and the path scanner itself through the stand-in daemon. Prints
// medians with min and max, the ratios against the floors measured in the same
// runs, the CPU time per file, the peak memory the scan added to this process
// and the stand-in daemon's peak. Every run of every scan must report exactly
// the EICAR files and count every file as scanned, or the benchmark fails.
//
//   bench_scan [--files N] [--runs R] [--max-kib K] [--daemon PATH] [--keep]
//              [--with-find] [--scanner-only]
//
// --with-find adds find | xargs cat as an outside reference (it mostly
// measures cat's start-up). --scanner-only runs the path scanner alone, for
// strace -c -f or callgrind (with --runs 1). --max-kib bounds the file sizes, to measure
// memory on large trees of small files.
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
#include <atomic>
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
tree_t make_tree(const std::string& root, size_t count, double max_exponent) {
    tree_t t;
    t.root = root;
    std::mt19937 rng(12345);
    std::uniform_real_distribution<double> exponent(0.0, max_exponent);
    std::string block(256 * 1024, '\0');
    for (size_t i = 0; i < block.size(); ++i)
        block[i] = static_cast<char>('a' + (i * 7919) % 26);
    for (size_t i = 0; i < count; ++i) {
        const std::string dir =
            root + "/d" + std::to_string(i % 20) + "/s" + std::to_string((i / 20) % 10) + (i % 3 == 0 ? "/deep" : "");
        std::filesystem::create_directories(dir);
        const std::string path = dir + "/f" + std::to_string(i);
        const size_t size = static_cast<size_t>(std::pow(2.0, exponent(rng))) - 1;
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
    static thread_local char buf[256 * 1024];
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

// The floor with several threads: they take the top directory's entries in
// turn and read everything below each one.
uint64_t read_tree_threads(const std::string& root, int threads) {
    std::vector<std::string> entries;
    if (DIR* d = opendir(root.c_str())) {
        while (dirent* e = readdir(d))
            if (strcmp(e->d_name, ".") && strcmp(e->d_name, ".."))
                entries.push_back(root + "/" + e->d_name);
        closedir(d);
    }
    std::atomic<size_t> next(0);
    std::atomic<uint64_t> total(0);
    std::vector<std::thread> pool;
    for (int i = 0; i < threads; ++i)
        pool.emplace_back([&] {
            for (size_t k; (k = next++) < entries.size();)
                total += read_tree(entries[k]);
        });
    for (std::thread& t : pool)
        t.join();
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

long status_kib(const std::string& pid, const char* field) {
    std::ifstream in("/proc/" + pid + "/status");
    for (std::string line; std::getline(in, line);)
        if (line.compare(0, strlen(field), field) == 0)
            return std::atol(line.c_str() + strlen(field));
    return -1;
}

void reset_peak(const std::string& pid) {
    // Writing 5 to clear_refs resets the peak resident size (Linux 4.0 on).
    std::ofstream("/proc/" + pid + "/clear_refs") << "5";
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

struct figures_t {
    std::vector<double> v;
    void add(double x) { v.push_back(x); }
    double median() const {
        std::vector<double> s = v;
        std::sort(s.begin(), s.end());
        return s[s.size() / 2];
    }
    double min() const { return *std::min_element(v.begin(), v.end()); }
    double max() const { return *std::max_element(v.begin(), v.end()); }
};

void print(const char* what, const figures_t& f, const char* unit) {
    std::printf("  %-52s %9.3f %s  (min %.3f, max %.3f)\n", what, f.median(), unit, f.min(), f.max());
}

struct scan_outcome_t {
    double seconds = 0;
    std::set<std::string> reported;
    size_t errors = 0;
    uint64_t scanned = 0;
    uint64_t bytes = 0;
    double progress = 0;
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
        const long before = status_kib("self", "VmRSS:");
        reset_peak("self");
        const auto start = clock_type::now();
        kavexd_settings_t settings;
        scanner.scan(root, settings);
        std::unique_lock<std::mutex> lock(m);
        cv.wait(lock, [&] { return done; });
        out.seconds = seconds_since(start);
        out.peak_kib = status_kib("self", "VmHWM:") - before;
        out.scanned = scanner.scanned();
        out.bytes = scanner.total_scan_size();
        out.progress = scanner.progress();
    }
    work.reset();
    io_thread.join();
    return out;
}

// What the scanning threads do without the scanner around them: connections
// of their own taking files from the known list, one request per file.
scan_outcome_t scan_with_connections(const std::string& socket, const tree_t& tree, int threads) {
    scan_outcome_t out;
    std::mutex m;
    std::atomic<size_t> next(0);
    const auto start = clock_type::now();
    std::vector<std::thread> pool;
    for (int i = 0; i < threads; ++i)
        pool.emplace_back([&] {
            boost::asio::io_service io;
            kavexd_settings_t settings;
            kavexd_connector_t c(io, socket, settings);
            for (size_t k; (k = next++) < tree.files.size();) {
                const daemon_result_t r = c.scan_file(tree.files[k]);
                std::lock_guard<std::mutex> lock(m);
                ++out.scanned;
                if (r.error())
                    ++out.errors;
                else if (!r.ok())
                    out.reported.insert(r.path());
            }
        });
    for (std::thread& t : pool)
        t.join();
    out.seconds = seconds_since(start);
    out.bytes = tree.bytes;
    out.progress = 1;
    return out;
}

// Every run of every scan must find exactly the infected files and count all.
bool check(const char* what, int run, const scan_outcome_t& o, const tree_t& tree) {
    const bool ok = o.reported == tree.infected && o.errors == 0 && o.scanned == tree.files.size() &&
                    o.bytes == tree.bytes && o.progress == 1.0;
    if (!ok)
        std::fprintf(stderr,
                     "run %d, %s: reported %zu (expected the %zu infected), %zu errors, scanned %llu of %zu, "
                     "%llu bytes of %llu, progress %.4f\n",
                     run, what, o.reported.size(), tree.infected.size(), o.errors, (unsigned long long)o.scanned,
                     tree.files.size(), (unsigned long long)o.bytes, (unsigned long long)tree.bytes, o.progress);
    return ok;
}

} // namespace

int main(int argc, char** argv) {
    size_t files = 20000;
    int runs = 5;
    double max_kib = 256;
    bool keep = false, with_find = false, scanner_only = false;
    std::string daemon = KAVEX_BENCH_DAEMON;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--files" && i + 1 < argc)
            files = std::stoul(argv[++i]);
        else if (a == "--runs" && i + 1 < argc)
            runs = std::max(1, std::stoi(argv[++i]));
        else if (a == "--max-kib" && i + 1 < argc)
            max_kib = std::max(1.0, std::stod(argv[++i]));
        else if (a == "--daemon" && i + 1 < argc)
            daemon = argv[++i];
        else if (a == "--keep")
            keep = true;
        else if (a == "--with-find")
            with_find = true;
        else if (a == "--scanner-only")
            scanner_only = true;
        else {
            std::fprintf(stderr,
                         "usage: bench_scan [--files N] [--runs R] [--max-kib K] [--daemon PATH] [--keep]\n"
                         "                  [--with-find] [--scanner-only]\n");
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
    const tree_t tree = make_tree(root, files, std::log2(max_kib * 1024));
    std::printf("tree: %zu files, %.1f MiB, %zu with the EICAR string\n", tree.files.size(), tree.bytes / 1048576.0,
                tree.infected.size());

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
    const int threads = 4; // what the scanner uses for a directory

    read_tree(root); // warm the cache
    bool exact = true;
    figures_t floor1, floor4, find_s, conn4, one, four, four_vs_floor1, four_vs_floor4, four_vs_conn4, client_us,
        daemon_us, conn4_client_us, peak_kib, daemon_peak_kib;
    for (int r = 0; r < runs; ++r) {
        // The phases alternate within every run, so that the machine's drift
        // moves them alike.
        const double n = static_cast<double>(tree.files.size());
        if (!scanner_only) {
            auto start = clock_type::now();
            uint64_t got = read_tree(root);
            floor1.add(seconds_since(start));
            start = clock_type::now();
            got += read_tree_threads(root, threads);
            floor4.add(seconds_since(start));
            if (got != 2 * tree.bytes) {
                std::fprintf(stderr, "the floors read %llu bytes, expected %llu\n", (unsigned long long)got,
                             (unsigned long long)(2 * tree.bytes));
                exact = false;
            }
            if (with_find) {
                start = clock_type::now();
                run({"/bin/sh", "-c", "find \"$1\" -type f -print0 | xargs -0 cat > /dev/null", "sh", root});
                find_s.add(seconds_since(start));
            }
            double c0 = cpu_seconds("self");
            scan_outcome_t o = scan_with_connections(socket, tree, 1);
            one.add(o.seconds);
            exact &= check("one connection", r, o, tree);

            c0 = cpu_seconds("self");
            o = scan_with_connections(socket, tree, threads);
            conn4.add(o.seconds);
            conn4_client_us.add((cpu_seconds("self") - c0) / n * 1e6);
            exact &= check("four connections", r, o, tree);
        }

        const double c0 = cpu_seconds("self"), d0 = cpu_seconds(daemon_proc);
        reset_peak(daemon_proc);
        const scan_outcome_t o = scan_with_scanner(socket, root);
        client_us.add((cpu_seconds("self") - c0) / n * 1e6);
        daemon_us.add((cpu_seconds(daemon_proc) - d0) / n * 1e6);
        daemon_peak_kib.add(static_cast<double>(status_kib(daemon_proc, "VmHWM:")));
        four.add(o.seconds);
        peak_kib.add(static_cast<double>(o.peak_kib));
        exact &= check("path scanner", r, o, tree);
        if (!scanner_only) {
            four_vs_floor1.add(o.seconds / floor1.v.back());
            four_vs_floor4.add(o.seconds / floor4.v.back());
            four_vs_conn4.add(o.seconds / conn4.v.back());
        }
    }

    char load[256] = "";
    if (FILE* f = fopen("/proc/loadavg", "r")) {
        if (!fgets(load, sizeof load, f))
            load[0] = 0;
        fclose(f);
    }
    std::printf("\n%d run(s), warm cache, load average now %s", runs, load);
    if (!scanner_only) {
        print("floor: one thread reading every byte", floor1, "s");
        print("floor: four threads reading every byte", floor4, "s");
        if (with_find)
            print("reference: find | xargs cat", find_s, "s");
        print("one connection over the file list", one, "s");
        print("four connections over the file list", conn4, "s");
    }
    print("kavexd_scanner_t, four scanning threads", four, "s");
    if (!scanner_only) {
        std::printf("\n  ratios of the same run:\n");
        print("path scanner / one-thread floor (target: at most 1.2)", four_vs_floor1, "");
        print("path scanner / four-thread floor", four_vs_floor4, "");
        print("path scanner / four bare connections", four_vs_conn4, "");
        print("client CPU per file, four bare connections", conn4_client_us, "us");
    }
    print("client CPU per file, path scanner (walk included)", client_us, "us");
    print("daemon CPU per file during the path scan", daemon_us, "us");
    print("peak memory added by the path scan", peak_kib, "KiB");
    print("peak memory of the stand-in daemon", daemon_peak_kib, "KiB");
    std::printf("  every run reported exactly the %zu EICAR files and scanned all %zu: %s\n", tree.infected.size(),
                tree.files.size(), exact ? "yes" : "NO");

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
