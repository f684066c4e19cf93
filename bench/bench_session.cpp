// Round-trip benchmark of the message library's client sessions against a
// small in-process server on a Unix socket in a temporary directory. The
// server answers the agent's status message (id 0x2011: a reply of four
// big-endian integers). It measures round trips per second and the 50th and
// 99th percentile latency of:
//   raw      a blocking client on one connection (the floor);
//   exchange the library's exchange on one connection, without a session;
//   session  a session opened with one persistent connection, executing with
//            an infinite and with a finite deadline;
//   4 thr    four threads sharing one session, with each thread's share.
// The phases are interleaved: every round runs each of them once, so that
// the machine's drift moves them alike, and each ratio is taken against the
// raw client of the same round. The summary gives the median of the rounds
// with their minimum and maximum, against the targets:
//   session p50 at most 1.15 times raw's p50, p99 at most 1.5 times raw's;
//   four threads: at least the trips per second of one thread, each
//   thread's share within a factor of two of the others', p99 at most ten
//   times the one-thread p50.
// It also reports connections accepted per session (1 for a steady run) and
// the CPU the process used while a session sat idle.
//
//   bench_session [--requests N] [--seconds S] [--rounds R]
//
// Every phase of a round stops after N round trips or S seconds, whichever
// comes first. Measure an optimised build:
//   cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DKAVEX_TESTS=OFF
//   cmake --build build-bench --target bench_session && build-bench/bench/bench_session
#include <arpa/inet.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ipc/kx_agent_status_client.h"
#include "ipc/kx_client_exchange.h"
#include "ipc/kx_client_session.h"
#include "ipc/kx_ipc_factory.h"
#include "utils/kx_log.h"

namespace {

typedef std::chrono::steady_clock clock_type;

bool read_all(int fd, void* data, size_t n) {
    char* p = static_cast<char*>(data);
    while (n > 0) {
        const ssize_t got = ::read(fd, p, n);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        p += got;
        n -= static_cast<size_t>(got);
    }
    return true;
}

bool write_all(int fd, const void* data, size_t n) {
    const char* p = static_cast<const char*>(data);
    while (n > 0) {
        const ssize_t put = ::write(fd, p, n);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            return false;
        p += put;
        n -= static_cast<size_t>(put);
    }
    return true;
}

sockaddr_un address_of(const std::string& path) {
    sockaddr_un a;
    memset(&a, 0, sizeof a);
    a.sun_family = AF_UNIX;
    strncpy(a.sun_path, path.c_str(), sizeof a.sun_path - 1);
    return a;
}

// Answers the status message on every connection, one thread each.
class status_server_t {
public:
    explicit status_server_t(const std::string& path) {
        m_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const sockaddr_un a = address_of(path);
        if (m_fd < 0 || ::bind(m_fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0 || ::listen(m_fd, 64) != 0) {
            perror("status server");
            std::exit(1);
        }
        m_thread = std::thread([this] { accept_loop(); });
    }
    ~status_server_t() {
        ::shutdown(m_fd, SHUT_RDWR);
        m_thread.join();
        ::close(m_fd);
        std::lock_guard<std::mutex> lock(m_mutex);
        for (int fd : m_clients)
            ::shutdown(fd, SHUT_RDWR);
        for (std::thread& t : m_workers)
            t.join();
    }
    unsigned accepted() const { return m_accepted.load(); }

private:
    void accept_loop() {
        for (;;) {
            const int fd = ::accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) {
                if (errno == EINTR || errno == ECONNABORTED)
                    continue;
                return;
            }
            ++m_accepted;
            std::lock_guard<std::mutex> lock(m_mutex);
            m_clients.push_back(fd);
            m_workers.emplace_back([fd] { serve(fd); });
        }
    }
    static void serve(int fd) {
        const uint32_t reply[4] = {htonl(2), htonl(1), htonl(2), htonl(0)};
        uint32_t id;
        while (read_all(fd, &id, sizeof id) && ntohl(id) == 0x2011 && write_all(fd, reply, sizeof reply)) {
        }
        ::close(fd);
    }

    int m_fd = -1;
    std::thread m_thread;
    std::atomic<unsigned> m_accepted{0};
    std::mutex m_mutex;
    std::vector<int> m_clients;
    std::vector<std::thread> m_workers;
};

struct result_t {
    double per_second = 0;
    double p50_us = 0;
    double p99_us = 0;
    size_t count = 0;
    // Round trips of each thread.
    std::vector<size_t> shares;
};

// Runs `one` from `threads` threads until `requests` round trips in all or
// the time limit; each call's latency is recorded.
result_t measure(int threads, size_t requests, double seconds, const std::function<bool()>& one) {
    std::vector<std::vector<double>> latencies(static_cast<size_t>(threads));
    std::atomic<long long> left{static_cast<long long>(requests)};
    std::atomic<bool> failed{false};
    const clock_type::time_point start = clock_type::now();
    const clock_type::time_point stop =
        start + std::chrono::duration_cast<clock_type::duration>(std::chrono::duration<double>(seconds));
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t) {
        pool.emplace_back([&, t] {
            std::vector<double>& mine = latencies[static_cast<size_t>(t)];
            mine.reserve(requests + 1);
            while (left.fetch_sub(1) > 0 && !failed.load()) {
                const clock_type::time_point before = clock_type::now();
                if (!one()) {
                    failed = true;
                    return;
                }
                const clock_type::time_point after = clock_type::now();
                mine.push_back(std::chrono::duration<double, std::micro>(after - before).count());
                if (after > stop)
                    return;
            }
        });
    }
    for (std::thread& t : pool)
        t.join();
    const double elapsed = std::chrono::duration<double>(clock_type::now() - start).count();
    if (failed) {
        fprintf(stderr, "a round trip failed\n");
        std::exit(1);
    }
    result_t r;
    std::vector<double> all;
    for (const std::vector<double>& v : latencies) {
        all.insert(all.end(), v.begin(), v.end());
        r.shares.push_back(v.size());
    }
    std::sort(all.begin(), all.end());
    r.count = all.size();
    if (all.empty())
        return r;
    r.per_second = static_cast<double>(all.size()) / elapsed;
    r.p50_us = all[all.size() / 2];
    r.p99_us = all[std::min(all.size() - 1, all.size() * 99 / 100)];
    return r;
}

double cpu_seconds() {
    rusage u;
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// The median, minimum and maximum of one figure over the rounds.
struct spread_t {
    double median = 0, min = 0, max = 0;
};

spread_t spread(std::vector<double> v) {
    spread_t s;
    if (v.empty())
        return s;
    std::sort(v.begin(), v.end());
    s.min = v.front();
    s.max = v.back();
    s.median = v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
    return s;
}

void print_round(const char* name, const result_t& r, const result_t& floor) {
    printf("  %-24s %8zu %10.0f %8.1f %8.1f %7.2f %7.2f", name, r.count, r.per_second, r.p50_us, r.p99_us,
           floor.p50_us > 0 ? r.p50_us / floor.p50_us : 0.0, floor.p99_us > 0 ? r.p99_us / floor.p99_us : 0.0);
    if (r.shares.size() > 1) {
        printf("   shares");
        for (size_t n : r.shares)
            printf(" %zu", n);
    }
    printf("\n");
}

// One line of the summary: a figure over the rounds against its target.
void print_target(const char* name, const std::vector<double>& figures, const char* relation, double target) {
    const spread_t s = spread(figures);
    const bool met = relation[0] == '<' ? s.median <= target : s.median >= target;
    printf("%-46s median %7.2f  min %7.2f  max %7.2f   target %s %.2f  %s\n", name, s.median, s.min, s.max, relation,
           target, met ? "met" : "NOT MET");
}

// A status request through a session; `finite` gives it a 10 s deadline.
bool execute(kavex::ipc::KxClientSession* session, bool finite) {
    kavex::relvo::KxAgentStatusClient message;
    if (finite)
        return session->Execute(&message,
                                kavex::base::KxDeadline(kavex::base::KxTimeout(10, kavex::base::KxTimeout::Seconds)));
    return session->Execute(&message, -1);
}

std::unique_ptr<kavex::ipc::KxClientSession> open_session(const std::string& path) {
    std::unique_ptr<kavex::ipc::KxClientSession> session(kavex::ipc::CreatePersistentClientSession());
    session->Open("local:" + path, kavex::ipc::ConnSettings(1));
    return session;
}

} // namespace

int main(int argc, char** argv) {
    size_t requests = 20000;
    double seconds = 10;
    int rounds = 5;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!strcmp(argv[i], "--requests"))
            requests = static_cast<size_t>(std::atol(argv[i + 1]));
        else if (!strcmp(argv[i], "--seconds"))
            seconds = std::atof(argv[i + 1]);
        else if (!strcmp(argv[i], "--rounds"))
            rounds = std::max(1, std::atoi(argv[i + 1]));
    }
    GetIpcLog().SetSyslogLevel(log4cxx::Level::Error);

    char pattern[] = "/tmp/kxbench-XXXXXX";
    if (!mkdtemp(pattern)) {
        perror("mkdtemp");
        return 1;
    }
    const std::string dir = pattern;
    const std::string path = dir + "/status.sock";
    int status = 0;
    {
        status_server_t server(path);
        printf("%d rounds; per phase %u round trips at most, %.0f s at most\n", rounds, static_cast<unsigned>(requests),
               seconds);

        // The floor: one blocking connection, no library.
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const sockaddr_un a = address_of(path);
        if (fd < 0 || ::connect(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0) {
            perror("connect");
            return 1;
        }
        // The library's exchange on one connection without a session: what
        // the connection layer costs before any pooling.
        boost::shared_ptr<kavex::ipc::KxIPC> connection =
            kavex::ipc::KxIpcFactorySingleton::instance()->CreateIPC("", "local:" + path);
        connection->Connect(kavex::base::KxTimeout(10, kavex::base::KxTimeout::Seconds), nullptr);
        const unsigned accepted_before = server.accepted();
        std::unique_ptr<kavex::ipc::KxClientSession> infinite = open_session(path);
        std::unique_ptr<kavex::ipc::KxClientSession> finite = open_session(path);
        std::unique_ptr<kavex::ipc::KxClientSession> shared = open_session(path);

        std::vector<double> session_p50, session_p99, finite_p50, finite_p99, exchange_p50, four_rate, four_fair,
            four_p99;
        for (int round = 1; round <= rounds; ++round) {
            printf("round %d %21s %8s %10s %8s %8s %7s %7s\n", round, "", "trips", "trips/s", "p50 us", "p99 us",
                   "p50/raw", "p99/raw");
            const result_t raw = measure(1, requests, seconds, [fd] {
                const uint32_t id = htonl(0x2011);
                uint32_t reply[4];
                return write_all(fd, &id, sizeof id) && read_all(fd, reply, sizeof reply) && ntohl(reply[1]) == 1;
            });
            print_round("raw client", raw, raw);
            const result_t exchange = measure(1, requests, seconds, [&connection] {
                kavex::relvo::KxAgentStatusClient message;
                return kavex::ipc::ExecuteClientExchange(&message, connection, kavex::base::kDeadlineInfinite, 0);
            });
            print_round("exchange, no session", exchange, raw);
            kavex::ipc::KxClientSession* s = infinite.get();
            const result_t one = measure(1, requests, seconds, [s] { return execute(s, false); });
            print_round("session, no deadline", one, raw);
            s = finite.get();
            const result_t bounded = measure(1, requests, seconds, [s] { return execute(s, true); });
            print_round("session, 10 s deadline", bounded, raw);
            s = shared.get();
            const result_t four = measure(4, requests, seconds, [s] { return execute(s, false); });
            print_round("4 threads, one session", four, raw);

            exchange_p50.push_back(exchange.p50_us / raw.p50_us);
            session_p50.push_back(one.p50_us / raw.p50_us);
            session_p99.push_back(one.p99_us / raw.p99_us);
            finite_p50.push_back(bounded.p50_us / raw.p50_us);
            finite_p99.push_back(bounded.p99_us / raw.p99_us);
            four_rate.push_back(four.per_second / one.per_second);
            const size_t least = *std::min_element(four.shares.begin(), four.shares.end());
            const size_t most = *std::max_element(four.shares.begin(), four.shares.end());
            four_fair.push_back(least ? static_cast<double>(most) / static_cast<double>(least) : 1e9);
            four_p99.push_back(four.p99_us / one.p50_us);
        }
        printf("\nover %d rounds (each ratio against the same round):\n", rounds);
        print_target("exchange p50 / raw p50", exchange_p50, "<=", 1.15);
        print_target("session p50 / raw p50", session_p50, "<=", 1.15);
        print_target("session p99 / raw p99", session_p99, "<=", 1.5);
        print_target("session, 10 s deadline: p50 / raw p50", finite_p50, "<=", 1.15);
        print_target("session, 10 s deadline: p99 / raw p99", finite_p99, "<=", 1.5);
        print_target("4 threads trips/s / 1 thread trips/s", four_rate, ">=", 1.0);
        print_target("4 threads: largest share / smallest share", four_fair, "<=", 2.0);
        print_target("4 threads p99 / 1 thread p50", four_p99, "<=", 10.0);
        printf("connections accepted by the three sessions: %u (3 for a steady run)\n",
               server.accepted() - accepted_before);

        // The maintainer of an idle session sleeps in poll().
        const double cpu_before = cpu_seconds();
        const clock_type::time_point idle_start = clock_type::now();
        std::this_thread::sleep_for(std::chrono::seconds(2));
        const double idle_wall = std::chrono::duration<double>(clock_type::now() - idle_start).count();
        printf("idle sessions: %.1f ms CPU over %.1f s (%.3f%%)\n", (cpu_seconds() - cpu_before) * 1000, idle_wall,
               (cpu_seconds() - cpu_before) / idle_wall * 100);
        infinite.reset();
        finite.reset();
        shared.reset();
        connection->Close();
        ::close(fd);
    }
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
    return status;
}
