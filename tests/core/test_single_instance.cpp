// A second start of kavex-pel hands "show" and "scan" to the running
// instance over its command socket and leaves without touching anything.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "base/storable_map.h"
#include "conf/conf_opt_value.h"
#include "endtoend/desktop.h"
#include "engine_home.h"
#include "failed_start_cases.h"
#include "pel_program.h"
#include "shown_box.h"
#include "sockets/ipc_command.h"

namespace {

using engine_test::engine_home_t;
using kavex_test::eventually;
using pel_test::exists;
using pel_test::exit_code;
using pel_test::pel_program_t;
using pel_test::read_file;

// Stands in for a running instance: holds the write lock on the pid file and,
// when asked to, listens on the command socket and keeps each connection's
// bytes, reading each `read_delay` after it took it, and at most
// `bytes_per_tenth` bytes every tenth of a second when that is not 0 (as a
// busy machine lets it).
class fake_instance_t {
public:
    fake_instance_t(const std::string& kavex_dir, bool listening,
                    std::chrono::milliseconds read_delay = std::chrono::milliseconds(0), size_t bytes_per_tenth = 0)
        : socket_path_(kavex_dir + "/.kavex-pel"), read_delay_(read_delay), bytes_per_tenth_(bytes_per_tenth) {
        ::mkdir(kavex_dir.c_str(), 0700);
        // Closing any descriptor of this file would drop the lock: it stays
        // open, and nothing else in this process opens the file.
        pid_fd_ = ::open((kavex_dir + "/.kavex-pel.pid").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        struct flock lock = {};
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        locked_ = pid_fd_ >= 0 && ::fcntl(pid_fd_, F_SETLK, &lock) == 0;
        if (listening)
            listen();
    }
    // Opens the command socket, as an instance does at the end of its
    // start-up.
    bool listen() {
        ::unlink(socket_path_.c_str());
        listener_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un addr = {};
        addr.sun_family = AF_UNIX;
        std::strncpy(addr.sun_path, socket_path_.c_str(), sizeof addr.sun_path - 1);
        listening_ =
            ::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 && ::listen(listener_, 16) == 0;
        if (listening_)
            thread_ = std::thread([this] { serve(); });
        return listening_;
    }
    // Ends as an instance that failed before it listened: the lock goes.
    void release_lock() {
        if (pid_fd_ >= 0)
            ::close(pid_fd_);
        pid_fd_ = -1;
    }
    ~fake_instance_t() {
        stop_ = true;
        if (thread_.joinable())
            thread_.join();
        if (listener_ >= 0) {
            ::close(listener_);
            ::unlink(socket_path_.c_str());
        }
        if (pid_fd_ >= 0)
            ::close(pid_fd_);
    }
    fake_instance_t(const fake_instance_t&) = delete;
    fake_instance_t& operator=(const fake_instance_t&) = delete;

    bool ready(bool listening) const { return locked_ && (!listening || listening_); }

    // The bytes of the first n connections, once each was read to its end.
    std::vector<std::string> connections(size_t n) {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait_for(lock, pel_program_t::deadline, [&] { return received_.size() >= n; });
        return received_;
    }
    size_t count() {
        std::lock_guard<std::mutex> lock(mutex_);
        return received_.size();
    }

private:
    void serve() {
        while (!stop_) {
            pollfd p = {listener_, POLLIN, 0};
            // The period only lets the destructor end the loop.
            if (::poll(&p, 1, 50) <= 0)
                continue;
            const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0)
                continue;
            std::this_thread::sleep_for(read_delay_);
            std::string bytes;
            std::vector<char> buf(bytes_per_tenth_ > 0 ? bytes_per_tenth_ : 4096);
            for (ssize_t n; (n = ::read(fd, buf.data(), buf.size())) > 0;) {
                bytes.append(buf.data(), static_cast<size_t>(n));
                if (bytes_per_tenth_ > 0)
                    std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
            ::close(fd);
            std::lock_guard<std::mutex> lock(mutex_);
            received_.push_back(bytes);
            changed_.notify_all();
        }
    }

    std::string socket_path_;
    std::chrono::milliseconds read_delay_;
    size_t bytes_per_tenth_;
    int pid_fd_ = -1;
    int listener_ = -1;
    bool locked_ = false;
    bool listening_ = false;
    std::atomic<bool> stop_{false};
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> received_;
};

const std::string show_bytes = "22 serialization::archive 9 4 show 0 0 0 0\n";

std::string scan_bytes(const std::string& paths) {
    return "22 serialization::archive 9 4 scan 0 0 1 0 0 0 4 args " + std::to_string(paths.size()) + " " + paths + "\n";
}

const char* const already = "Kavex for Linux already started";

TEST(SingleInstance, ASecondStartForwardsShowThenScanAndLeaves) {
    engine_home_t home;
    const std::string dir = home.path + "/dir";
    const std::string blank = home.path + "/a b";
    for (const std::string& d : {dir, dir + "/x", blank})
        ASSERT_EQ(0, mkdir(d.c_str(), 0700)) << d;
    const struct {
        std::vector<std::string> args;
        std::vector<std::string> expected;
    } cases[] = {
        {{"--scan", dir + "/x"}, {show_bytes, scan_bytes(dir + "/x")}},
        // A path inside another one is scanned with it.
        {{"--scan", dir, dir + "/x"}, {show_bytes, scan_bytes(dir)}},
        // A file URI becomes its path; a path with a blank is quoted.
        {{"--scan", "file://" + home.path + "/a%20b"}, {show_bytes, scan_bytes("\"" + blank + "\"")}},
        // Without paths, the configured ones ("$HOME" by default).
        {{"--scan"}, {show_bytes, scan_bytes(home.path)}},
        {{}, {show_bytes}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.empty() ? "no scan" : c.args.back());
        fake_instance_t instance(home.kavex_dir(), true);
        ASSERT_TRUE(instance.ready(true));
        std::vector<std::string> args = {"-d", "info"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        pel_program_t second(home, args);
        EXPECT_EQ(0, exit_code(second.wait_exit())) << second.output();
        EXPECT_TRUE(second.output_contains(already)) << second.output();
        // It never got as far as a window of its own.
        EXPECT_FALSE(second.output_contains("started,")) << second.output();
        EXPECT_FALSE(second.output_contains(" 6.0.2.3  started")) << second.output();
        EXPECT_EQ(c.expected, instance.connections(c.expected.size()));
        EXPECT_EQ(c.expected.size(), instance.count());
    }
    // No daemon was started for a start that only forwarded.
    EXPECT_EQ("", read_file(home.starts()));
}

// The "scan" command a connection carried, or an empty one with `fault` set
// when the bytes are no whole "scan" command.
kavex::ipc::command_t scan_of(const std::string& bytes, std::string& fault) {
    std::stringbuf in(bytes);
    kavex::ipc::command_t cmd;
    try {
        cmd = kavex::ipc::read_command(in, kavex::ipc::max_command_bytes);
    } catch (const std::exception& e) {
        fault = "not a whole command, " + std::to_string(bytes.size()) + " bytes: " + e.what();
        return kavex::ipc::command_t();
    }
    if (cmd.name != "scan")
        fault = "not a scan: " + bytes.substr(0, 80);
    return cmd;
}

// What is wrong with the part arguments of the `scans` one start sent, or "":
// a scan in one command carries none; one in several is one request of the
// start's own: every command carries the part "ID:1:1" (one ID of 32
// hexadecimal digits for them all), its piece "J:K" in order and the count of
// all the files.
std::string one_request_of(const std::vector<kavex::ipc::command_t>& scans, size_t files) {
    const std::regex part("[0-9a-f]{32}:1:1");
    for (size_t i = 0; i < scans.size(); ++i) {
        kavex::ipc::command_t cmd = scans[i];
        if (scans.size() == 1)
            return cmd.args.size() == 1 ? "" : "a scan in one command with more than its paths";
        if (!std::regex_match(cmd["part"], part))
            return "command " + std::to_string(i + 1) + ": part \"" + cmd["part"] + "\"";
        if (cmd["part"] != kavex::ipc::command_t(scans[0])["part"])
            return "two requests: " + cmd["part"] + " and " + kavex::ipc::command_t(scans[0])["part"];
        if (cmd["piece"] != std::to_string(i + 1) + ":" + std::to_string(scans.size()))
            return "command " + std::to_string(i + 1) + " of " + std::to_string(scans.size()) + ": piece " +
                   cmd["piece"];
        if (cmd["files"] != std::to_string(files))
            return "command " + std::to_string(i + 1) + ": files " + cmd["files"];
    }
    return "";
}

// A scan of thousands of files (a large selection in the file manager):
// the second start hands every path over, in order, in whole commands that
// the instance takes (it refuses one of more than max_command_bytes), and
// waits for an instance that is slow to read one. Commands of one start are
// one request.
TEST(SingleInstance, ALargeScanIsHandedOverWholeInCommandsTheInstanceTakes) {
    engine_home_t home;
    const struct {
        const char* what;
        size_t files;
        std::chrono::milliseconds read_delay;
        size_t bytes_per_tenth;
    } cases[] = {
        {"more than the socket holds, read late", 2000, std::chrono::milliseconds(500), 0},
        {"more than one command carries", 6000, std::chrono::milliseconds(0), 0},
        // About 420 KB at 70 KB a second: six seconds, longer than the
        // instance gives a peer that stalls, as a busy machine reads it.
        {"read at a busy machine's pace", 2000, std::chrono::milliseconds(0), 7 * 1024},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string dir = home.path + "/" + std::to_string(&c - cases);
        ASSERT_EQ(0, mkdir(dir.c_str(), 0700));
        std::vector<std::string> paths;
        std::vector<std::string> args = {"-d", "info", "--scan"};
        for (size_t i = 0; i < c.files; ++i) {
            paths.push_back(dir + "/" + std::to_string(i) + "-" + std::string(190, 'n'));
            std::ofstream(paths.back()) << "nothing to see\n";
            args.push_back(paths.back());
        }
        fake_instance_t instance(home.kavex_dir(), true, c.read_delay, c.bytes_per_tenth);
        ASSERT_TRUE(instance.ready(true));
        pel_program_t second(home, args);
        EXPECT_EQ(0, exit_code(second.wait_exit()));
        EXPECT_FALSE(second.output_contains("ERROR")) << second.output().substr(0, 2000);
        // Every command the second start made reached the instance once it
        // ended; the instance may still be reading the last.
        std::vector<std::string> got;
        std::vector<kavex::ipc::command_t> scans;
        std::string fault;
        eventually([&] {
            const std::vector<std::string> received = instance.connections(0);
            got.clear();
            scans.clear();
            fault.clear();
            for (size_t i = 1; i < received.size() && fault.empty(); ++i) {
                scans.push_back(scan_of(received[i], fault));
                const std::vector<std::string> piece = conf_opt_value_t::get_vector_from_string(scans.back()["args"]);
                got.insert(got.end(), piece.begin(), piece.end());
                if (received[i].size() > kavex::ipc::max_command_bytes)
                    fault = "a command of " + std::to_string(received[i].size()) + " bytes";
            }
            return !received.empty() && received[0] == show_bytes && fault.empty() && got.size() >= paths.size();
        });
        EXPECT_EQ("", fault);
        EXPECT_TRUE(got == paths) << got.size() << " paths handed over, " << paths.size() << " expected";
        EXPECT_EQ("", one_request_of(scans, c.files)) << scans.size() << " commands";
    }
}

// A socket file an earlier run left behind: it refuses every connection.
void leave_stale_socket(const std::string& path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr = {};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
    ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::close(fd);
}

// Two starts at the same moment: the one that lost the lock finds the other
// still starting, its command socket not open yet (or an earlier run's in its
// place). It is a second start all the same: it waits for the socket and
// hands its request over once the socket opens.
TEST(SingleInstance, AStartThatLosesTheLockToAStartingInstanceWaitsForItsSocket) {
    for (const bool stale : {false, true}) {
        SCOPED_TRACE(stale ? "an earlier run's socket in the way" : "no socket yet");
        engine_home_t home;
        const std::string dir = home.path + "/dir";
        ASSERT_EQ(0, mkdir(dir.c_str(), 0700));
        fake_instance_t instance(home.kavex_dir(), false);
        ASSERT_TRUE(instance.ready(false));
        if (stale)
            leave_stale_socket(home.kavex_dir() + "/.kavex-pel");
        pel_program_t second(home, {"-d", "info", "--scan", dir});
        ASSERT_TRUE(second.wait_for(already)) << second.output();
        ASSERT_TRUE(instance.listen());
        EXPECT_EQ(0, exit_code(second.wait_exit())) << second.output();
        EXPECT_EQ((std::vector<std::string>{show_bytes, scan_bytes(dir)}), instance.connections(2));
        EXPECT_FALSE(second.output_contains("cannot connect")) << second.output();
        EXPECT_FALSE(second.output_contains("cannot lock")) << second.output();
    }
}

// The instance that holds the lock ends before it listens (its own start
// failed): the start that waited for it takes the lock and is the instance.
TEST(SingleInstance, AStartWaitingForAnInstanceThatEndsUnheardBecomesTheInstance) {
    engine_home_t home;
    fake_instance_t instance(home.kavex_dir(), false);
    ASSERT_TRUE(instance.ready(false));
    pel_program_t start(home, {"-d", "info"});
    ASSERT_TRUE(start.wait_for(already)) << start.output();
    instance.release_lock();
    EXPECT_TRUE(start.wait_for("ES mode by default:0")) << start.output();
    EXPECT_EQ(std::to_string(start.pid()) + "\n", read_file(home.kavex_dir() + "/.kavex-pel.pid"));
    EXPECT_TRUE(eventually([&] { return exists(home.kavex_dir() + "/.kavex-pel"); }));
    start.signal(SIGTERM);
    EXPECT_EQ(15, exit_code(start.wait_exit())) << start.output();
}

// An instance that runs but never listens: the second start's wait is
// bounded (shortened here), and then it gives up as the forwards do.
TEST(SingleInstance, AnUnreachableInstanceIsLoggedAndTheSecondStartStillLeaves) {
    engine_home_t home;
    fake_instance_t instance(home.kavex_dir(), false);
    ASSERT_TRUE(instance.ready(false));
    pel_program_t second(home, {"--scan"}, {"KAVEX_TEST_INSTANCE_WAIT_MS=200"});
    EXPECT_EQ(0, exit_code(second.wait_exit())) << second.output();
    // Once for "show", once for "scan".
    const std::string line = "ERROR  : cannot connect to " + home.kavex_dir() + "/.kavex-pel";
    const std::string out = second.output();
    const size_t first = out.find(line);
    ASSERT_NE(std::string::npos, first) << out;
    EXPECT_NE(std::string::npos, out.find(line, first + 1)) << out;
}

struct file_state_t {
    std::string bytes;
    struct stat st;
};

std::map<std::string, file_state_t> snapshot(const std::vector<std::string>& paths) {
    std::map<std::string, file_state_t> states;
    for (const std::string& p : paths) {
        file_state_t s = {};
        if (::stat(p.c_str(), &s.st) == 0)
            s.bytes = read_file(p);
        states[p] = s;
    }
    return states;
}

bool same(const std::map<std::string, file_state_t>& a, const std::map<std::string, file_state_t>& b) {
    for (const auto& entry : a) {
        const file_state_t& x = entry.second;
        const file_state_t& y = b.at(entry.first);
        if (x.bytes != y.bytes || x.st.st_size != y.st.st_size || x.st.st_mtim.tv_sec != y.st.st_mtim.tv_sec ||
            x.st.st_mtim.tv_nsec != y.st.st_mtim.tv_nsec || x.st.st_ctim.tv_sec != y.st.st_ctim.tv_sec ||
            x.st.st_ctim.tv_nsec != y.st.st_ctim.tv_nsec)
            return false;
    }
    return true;
}

TEST(SingleInstance, TheFirstHoldsThePidFileAndTheSecondChangesNothing) {
    engine_home_t home;
    const std::string pid_file = home.kavex_dir() + "/.kavex-pel.pid";
    const std::vector<std::string> files = {home.kavex_dir() + "/kavex-warlin.conf",
                                            home.kavex_dir() + "/kavex-pel.conf", home.kavex_ini(),
                                            home.kavex_dir() + "/.condition"};
    pel_program_t first(home, {"-d", "info"});
    ASSERT_TRUE(first.wait_for("ES mode by default:0")) << first.output();
    EXPECT_EQ(std::to_string(first.pid()) + "\n", read_file(pid_file));
    {
        const int fd = ::open(pid_file.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        struct flock lock = {};
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        ASSERT_EQ(0, ::fcntl(fd, F_GETLK, &lock));
        ::close(fd);
        EXPECT_EQ(F_WRLCK, lock.l_type);
        EXPECT_EQ(first.pid(), lock.l_pid);
    }
    // Files a running instance may have: the settings as the user saved
    // them and the stored conditions.
    {
        std::ofstream(files[1]) << read_file(KAVEX_STAGING_ROOT "/opt/kavex/doc/kavex-pel/kavex-pel.conf");
        pel::storable_map_t conditions(files[3], {{"ESMode", "0"}, {"ConfirmQuit", "0"}});
        conditions.store();
    }
    const auto before = snapshot(files);
    for (const auto& entry : before)
        EXPECT_FALSE(entry.second.bytes.empty()) << entry.first;

    const std::string dir = home.path + "/dir";
    ASSERT_EQ(0, mkdir(dir.c_str(), 0700));
    pel_program_t second(home, {"-d", "info", "--scan", dir});
    EXPECT_EQ(0, exit_code(second.wait_exit())) << second.output();
    EXPECT_TRUE(second.output_contains(already)) << second.output();
    EXPECT_TRUE(same(before, snapshot(files)));
    EXPECT_EQ(std::to_string(first.pid()) + "\n", read_file(pid_file));

    first.signal(SIGTERM);
    EXPECT_EQ(15, exit_code(first.wait_exit())) << first.output();
}

// A scan of a path that does not exist, asked for while the program runs:
// the box says what is wrong with the path (its words are tested with the
// box), nothing reaches the running instance, and the status is 1 once the
// box is closed.
TEST(SingleInstance, AMissingPathToScanIsToldAndNothingIsForwarded) {
    engine_home_t home;
    fake_instance_t instance(home.kavex_dir(), true);
    ASSERT_TRUE(instance.ready(true));
    pel_program_t second(home, {"--scan", "/no/such/path"});
    std::string box;
    ASSERT_TRUE(eventually([&] {
        box = app_test::box_of(second.pid());
        return !box.empty() || app_test::ended(second.pid());
    }));
    ASSERT_FALSE(box.empty()) << "no box; the program ended: " << second.output();
    EXPECT_TRUE(second.output_contains("/no/such/path - No such file or directory")) << second.output();
    endtoend::display_t::keys(box, {"Return"});
    EXPECT_EQ(1, exit_code(second.wait_exit())) << second.output();
    EXPECT_EQ(0u, instance.count());
}

// Sends a command as a second start does and waits until the instance has
// read it: it closes the connection once it has handed the command over.
bool command_taken(const std::string& socket_path, const std::string& bytes) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr = {};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, socket_path.c_str(), sizeof addr.sun_path - 1);
    // Only bounds a failure.
    const timeval bound = {static_cast<time_t>(pel_program_t::deadline.count()), 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &bound, sizeof bound);
    bool taken = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
                 ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()) &&
                 ::shutdown(fd, SHUT_WR) == 0;
    char c;
    taken = taken && ::read(fd, &c, 1) == 0;
    ::close(fd);
    return taken;
}

// Waits until the program shows a box or ends; a box is closed, and said.
std::string box_closed(const pel_program_t& program) {
    std::string box;
    if (!eventually([&] {
            box = app_test::box_of(program.pid());
            return !box.empty() || app_test::ended(program.pid());
        }))
        return "neither a box nor an end";
    if (box.empty())
        return std::string();
    endtoend::display_t::keys(box, {"Return"});
    return "a box";
}

// What a case of the table below spoils, and what the second start's log
// then says; "~" stands for the per-user folder.
struct spoiled_t {
    const char* name;
    failed_start_test::spoil_t spoil;
    std::string logged;
};

// A second start with a scan, beside an instance in a home the case spoiled:
// what went wrong, or "" when it handed "show" and "scan" over and left with
// 0 without a box.
std::string second_start_beside(const spoiled_t& c) {
    const failed_start_test::failing_home_t home(failed_start_test::case_t{c.name, {}, c.spoil, {}, ""});
    const std::string dir = home.path + "/dir";
    if (mkdir(dir.c_str(), 0700) != 0)
        return "cannot make " + dir;
    fake_instance_t instance(home.kavex_dir(), true);
    if (!instance.ready(true))
        return "no instance";
    // A forward that cannot reach the instance gives up soon.
    pel_program_t second(home, {"--scan", dir}, {"KAVEX_TEST_INSTANCE_WAIT_MS=2000"});
    const std::string box = box_closed(second);
    const int status = exit_code(second.wait_exit());
    const std::string out = "\n--- output:\n" + second.output();
    if (!box.empty())
        return box + out;
    if (status != 0)
        return "status " + std::to_string(status) + out;
    if (!second.output_contains(home.in_home(c.logged)))
        return "not logged: " + home.in_home(c.logged) + out;
    if (instance.connections(2) != std::vector<std::string>{show_bytes, scan_bytes(dir)})
        return "not handed over" + out;
    return std::string();
}

// While the program runs, a hand edit spoils a file it reads at start-up,
// or something else takes the place of one of its files. A second start
// beside it reads the same files, but only the instance may fail on them:
// the second start names what it could not read in its log, hands its scan
// over (to the packaged command socket when the settings name no usable
// one) and leaves with 0, with no box saying the program could not start.
TEST(SingleInstance, ASecondStartBesideABadSettingHandsItsScanOverAndShowsNoBox) {
    using failed_start_test::add_to;
    using failed_start_test::file_at;
    const spoiled_t cases[] = {
        {"an unknown log level", add_to("kavex-pel.conf", "Level = loud\n"),
         "~/kavex-pel.conf: Level = loud: unknown log level:loud"},
        {"a log file that cannot be opened", add_to("kavex-pel.conf", "Log = ~/no-such-folder/kavex-pel.log\n"),
         "~/kavex-pel.conf: Log = ~/no-such-folder/kavex-pel.log: fopen"},
        {"an unknown system log priority", add_to("kavex-pel.conf", "Log = syslog\nSyslogPriority = loud\n"),
         "~/kavex-pel.conf: SyslogPriority = loud: unknown log level:loud"},
        {"a command socket that is no local address", add_to("kavex-pel.conf", "PelSocket = nowhere\n"), ""},
        {"an unknown language", add_to("kavex-pel.conf", "Language = klingon\n"), ""},
        {"an unknown action in the main settings", add_to("kavex-pel.conf", "ScannerInfectedFiles = explode\n"), ""},
        {"an unknown action in the monitor's settings", add_to("kavex-warlin.conf", "InfectedFiles = explode\n"), ""},
        {"main settings that are no settings file", file_at("kavex-pel.conf"), ""},
        {"a folder where the scanner's settings belong",
         [](const std::string& dir) { ::mkdir((dir + "/kavex32.ini").c_str(), 0700); }, ""},
        {"stored conditions that are no archive", file_at(".condition"), ""},
        {"a plain file where the quarantine folder belongs", file_at("quarantine"), ""},
    };
    // Each case in a home of its own, all at once.
    const size_t n = sizeof cases / sizeof cases[0];
    std::vector<std::string> outcomes(n);
    std::vector<std::thread> runs;
    for (size_t i = 0; i < n; ++i)
        runs.emplace_back([&, i] { outcomes[i] = second_start_beside(cases[i]); });
    for (std::thread& run : runs)
        run.join();
    for (size_t i = 0; i < n; ++i)
        EXPECT_EQ("", outcomes[i]) << cases[i].name;
}

// A fault of the second start's own command line: what it asks for is not
// known, so nothing reaches the running instance, and the status is 1; but
// the program runs, and no box says it could not start.
TEST(SingleInstance, ASecondStartWithABadCommandLineFailsWithoutABoxAndForwardsNothing) {
    engine_home_t home;
    const std::string dir = home.path + "/dir";
    ASSERT_EQ(0, mkdir(dir.c_str(), 0700));
    const struct {
        std::vector<std::string> args;
        const char* logged;
    } cases[] = {
        {{"--bogus", "--scan", dir}, "ERROR  : invalid command option"},
        {{dir}, "ERROR  : ERROR: No such option "},
        {{"-d", "loud", "--scan", dir}, "ERROR  : unknown log level:loud"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.front());
        fake_instance_t instance(home.kavex_dir(), true);
        ASSERT_TRUE(instance.ready(true));
        pel_program_t second(home, c.args);
        EXPECT_EQ("", box_closed(second)) << second.output();
        EXPECT_EQ(1, exit_code(second.wait_exit())) << second.output();
        EXPECT_TRUE(second.output_contains(c.logged)) << second.output();
        // The instance reads its connections in turn: once it has read one
        // sent now, it has read any the second start sent.
        ASSERT_TRUE(command_taken(home.kavex_dir() + "/.kavex-pel", show_bytes));
        EXPECT_EQ(std::vector<std::string>{show_bytes}, instance.connections(1));
        EXPECT_EQ(1u, instance.count());
    }
}

// A home where the program has started before and the bases are fresh, so
// that a start runs no first-start duty and no update; the stand-in daemon
// comes up only once the test lets it, so that every scan asked for until
// then waits in the instance's queue.
struct held_daemon_home_t : engine_home_t {
    held_daemon_home_t() {
        std::ofstream(kavex_ini(), std::ios::app) << "HoldUntil = " << gate() << "\n";
        std::ofstream(kavex_dir() + "/.kavex-pel.started");
        ::mkdir((kavex_dir() + "/bases").c_str(), 0700);
        std::ofstream(kavex_dir() + "/bases/base001.vdb") << "bases";
        std::ofstream(kavex_dir() + "/bases/timestamp") << time(nullptr) << "\n";
        for (const char* name : {"/a", "/b"}) {
            ::mkdir((path + name).c_str(), 0700);
            std::ofstream(path + name + "/file.txt") << "nothing to see\n";
        }
    }
    std::string gate() const { return path + "/daemon-may-start"; }
};

// Two starts in one home at the same moment, as a double click on a menu
// item makes them, each asking for a scan of its own folder. What went
// wrong, or "" when one became the instance, the other handed its request
// over and left with 0, and both folders were scanned by the instance.
std::string double_start(const held_daemon_home_t& home) {
    const std::vector<std::string> common = {"-d", "info", "--tray", "--scan"};
    std::vector<std::string> args_a = common, args_b = common;
    args_a.push_back(home.path + "/a");
    args_b.push_back(home.path + "/b");
    pel_program_t a(home, args_a), b(home, args_b);
    const auto both = [&] { return "\n--- a:\n" + a.output() + "\n--- b:\n" + b.output(); };
    if (!eventually([&] {
            return a.output_contains(already) || b.output_contains(already) || app_test::ended(a.pid()) ||
                   app_test::ended(b.pid());
        }))
        return "neither start ended nor handed over" + both();
    const bool a_second = a.output_contains(already);
    pel_program_t& second = a_second ? a : b;
    pel_program_t& first = a_second ? b : a;
    const int status = second.wait_exit();
    if (exit_code(status) != 0 || second.output_contains("cannot connect") || second.output_contains("cannot lock"))
        return "the second start did not hand its request over (status " + std::to_string(exit_code(status)) + ")" +
               both();
    // The instance reads each command on a thread of its own: once a later
    // one was taken, the second start's scan waits in its queue.
    if (!command_taken(home.kavex_dir() + "/.kavex-pel", show_bytes))
        return "the instance's command socket did not take a command" + both();
    std::ofstream(home.gate());
    if (!eventually([&] {
            const std::string requests = read_file(home.requests());
            return requests.find(home.path + "/a/file.txt") != std::string::npos &&
                   requests.find(home.path + "/b/file.txt") != std::string::npos;
        }))
        return "not both folders were scanned: " + read_file(home.requests()) + both();
    first.signal(SIGTERM);
    if (exit_code(first.wait_exit()) != 15)
        return "the instance did not end with its quit" + both();
    return std::string();
}

// Fifty double starts, five at a time in each of ten tests: no start is told
// it could not start, and every request reaches the instance.
class DoubleStarts : public ::testing::TestWithParam<int> {};

TEST_P(DoubleStarts, MakeOneInstanceThatGetsBothRequests) {
    const size_t pairs = 5;
    // Made here: a home sets HOME while it makes the daemon's settings.
    std::vector<std::unique_ptr<held_daemon_home_t>> homes;
    for (size_t i = 0; i < pairs; ++i)
        homes.emplace_back(new held_daemon_home_t());
    std::vector<std::string> outcomes(pairs);
    std::vector<std::thread> runs;
    for (size_t i = 0; i < pairs; ++i)
        runs.emplace_back([&, i] { outcomes[i] = double_start(*homes[i]); });
    for (std::thread& run : runs)
        run.join();
    for (size_t i = 0; i < pairs; ++i)
        EXPECT_EQ("", outcomes[i]) << "double start " << i;
}

INSTANTIATE_TEST_SUITE_P(Fifty, DoubleStarts, ::testing::Range(0, 10));

} // namespace
