/*
 * Helpers for the agent client's tests. wire_t and requests turn the lines recorded by
 * KxAgentStandIn into request ids, hex bodies and connection numbers, and read big-endian integers
 * and length-prefixed strings out of the bodies. agent_site_t runs that agent on a socket in a
 * fresh directory, and other_user_agent_t runs its script under another user id. The small guards
 * install the job queue, count signal raises and send the IPC log to a file, each only for its own
 * lifetime.
 */
#pragma once
// Shared pieces of the agent client's tests: the stand-in agent, the decoding
// of the requests it records, and the logs.
#include <pwd.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "ipc/kx_agent_stand_in.h"
#include "eventually.h"
#include "kavex_test_paths.h"
#include "kx_test_dir.h"

namespace agent_test {

// The fields of one request, read back from the hex the stand-in recorded.
class wire_t {
public:
    // Two hex digits make one byte, so "0a1f" gives 0x0a and 0x1f; a trailing odd digit is
    // ignored.
    explicit wire_t(const std::string& hex) {
        for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
            bytes_.push_back(static_cast<unsigned char>(std::stoul(hex.substr(i, 2), nullptr, 16)));
    }

    // Big-endian: the bytes 00 00 01 02 give 258.
    std::uint32_t u32() {
        need(4);
        std::uint32_t v = 0;
        for (int i = 0; i < 4; ++i)
            v = (v << 8) | bytes_[pos_++];
        return v;
    }
    // A string is a u32 length followed by that many bytes; the length is checked before copying,
    // so one running past the end throws instead of reading beyond the buffer.
    std::string str() {
        const std::uint32_t n = u32();
        need(n);
        const std::string s(bytes_.begin() + pos_, bytes_.begin() + pos_ + n);
        pos_ += n;
        return s;
    }
    bool at_end() const { return pos_ == bytes_.size(); }

private:
    // Written as size minus position so that a huge recorded length cannot overflow the sum; the
    // position never passes the size, so the subtraction cannot wrap.
    void need(std::size_t n) const {
        if (bytes_.size() - pos_ < n)
            throw std::runtime_error("recorded request ends early");
    }

    std::vector<unsigned char> bytes_;
    std::size_t pos_ = 0;
};

// One line "id=XXXX body=HEX[ conn=N]" of the stand-in's record.
struct request_t {
    unsigned id = 0;
    std::string body;
    int conn = 0;

    wire_t fields() const { return wire_t(body); }
};

inline std::vector<request_t> requests(const std::string& record) {
    std::vector<request_t> out;
    for (const std::string& line : KxAgentStandIn::Requests(record)) {
        if (line.empty())
            continue;
        request_t r;
        // Takes the four hex digits that follow "id=", so "id=2012" gives 0x2012.
        r.id = static_cast<unsigned>(std::stoul(line.substr(3, 4), nullptr, 16));
        const std::size_t body = line.find("body=");
        if (body != std::string::npos)
            r.body = line.substr(body + 5, line.find(' ', body) - body - 5);
        const std::size_t conn = line.find(" conn=");
        if (conn != std::string::npos)
            r.conn = std::stoi(line.substr(conn + 6));
        out.push_back(r);
    }
    return out;
}

inline std::vector<request_t> requests_of(const std::string& record, unsigned id) {
    std::vector<request_t> out;
    for (const request_t& r : requests(record))
        if (r.id == id)
            out.push_back(r);
    return out;
}

// Counts newline characters, so a last line without a newline is not counted.
inline int lines_of(const std::string& path) {
    int n = 0;
    for (char c : read_text(path))
        n += c == '\n';
    return n;
}

// A stand-in agent on a socket of its own directory, recording its requests
// and accepted connections.
struct agent_site_t {
    // start can be called again; the previous agent is destroyed only once the new one has been
    // made.
    explicit agent_site_t(const std::vector<std::string>& switches = {}) { start(switches); }

    void start(const std::vector<std::string>& switches) {
        std::vector<std::string> all{"--unix", socket, "--record", record, "--accepts", accepts, "--tag-connections"};
        all.insert(all.end(), switches.begin(), switches.end());
        agent.reset(new KxAgentStandIn(all));
    }
    std::string address() const { return "local:" + socket; }

    // Declared first so it exists when the paths below are built from it, and destroyed last,
    // after the agent that uses them.
    KxTestDir dir;
    const std::string socket = dir.file("agent.sock");
    const std::string record = dir.file("record");
    const std::string accepts = dir.file("accepts");
    std::unique_ptr<KxAgentStandIn> agent;
};

// The stand-in agent run under another user id (nobody), on a socket in a
// directory that user may write. Only root can start it.
class other_user_agent_t {
public:
    explicit other_user_agent_t(const std::string& dir) : socket_(dir + "/agent.sock") {
        ::chmod(dir.c_str(), 0777);
        const std::string script = dir + "/kavex-agent";
        write_text(script, read_text(KAVEX_TEST_SOURCE_DIR "/sim/agent/kavex-agent"));
        ::chmod(script.c_str(), 0755);
        int fds[2];
        if (pipe(fds) != 0)
            throw std::runtime_error("pipe failed");
        // Taken before fork so the child can tell whether the parent had already died before
        // PR_SET_PDEATHSIG took effect.
        const pid_t parent = getpid();
        pid_ = fork();
        if (pid_ < 0)
            throw std::runtime_error("fork failed");
        if (pid_ == 0) {
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            // The group is dropped before the user, because after setuid the process could no
            // longer change its group.
            if (getppid() != parent || setgid(65534) != 0 || setuid(65534) != 0)
                _exit(127);
            // The child's standard output becomes the pipe, on which the parent waits for the
            // READY line.
            dup2(fds[1], 1);
            close(fds[0]);
            close(fds[1]);
            execl("/usr/bin/python3", "python3", script.c_str(), "--unix", socket_.c_str(), (char*)nullptr);
            _exit(127);
        }
        // Closing the parent's write end lets fgets see end of file if the child dies without
        // writing, instead of blocking.
        close(fds[1]);
        FILE* in = fdopen(fds[0], "r");
        char line[512];
        // rfind from position 0 tests only whether the line starts with READY.
        const bool ready = fgets(line, sizeof line, in) != nullptr && std::string(line).rfind("READY", 0) == 0;
        fclose(in);
        if (!ready) {
            // A failed start kills and reaps the child before throwing, since the destructor does
            // not run for a constructor that throws.
            stop();
            throw std::runtime_error("the stand-in agent did not start as another user");
        }
    }
    ~other_user_agent_t() { stop(); }

    std::string address() const { return "local:" + socket_; }

private:
    // SIGTERM followed by waitpid reaps the child; resetting pid_ makes a second call do nothing.
    void stop() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            int status;
            waitpid(pid_, &status, 0);
            pid_ = -1;
        }
    }

    std::string socket_;
    pid_t pid_ = -1;
};

} // namespace agent_test

#include <boost/signals2/signal.hpp>

#include "base/pel_io.h"
#include "main_loop_runner.h"

namespace agent_test {

// The program's job queue, installed for one test.
struct job_queue_t {
    // Installs the queue as the program's global pel_io while this object lives.
    job_queue_t() { pel::pel_io = &queue; }
    ~job_queue_t() {
        // Pending work is run while the queue is still installed, and only then is pel_io cleared.
        kavex_test::run_pending();
        pel::pel_io = nullptr;
    }
    pel::pel_io_t queue;
};

// Counts the raises of a signal while it lives.
struct signal_count_t {
    explicit signal_count_t(boost::signals2::signal<void()>& signal)
        : connection(signal.connect([this] { ++count; })) {}
    ~signal_count_t() { connection.disconnect(); }
    int count = 0;
    boost::signals2::connection connection;
};

} // namespace agent_test

#include "log_capture.h"
#include "utils/kx_log.h"

namespace agent_test {

// Sends the message library's log lines to a file while it lives.
class ipc_log_t {
public:
    // Saves the IPC log's level and facility for the destructor, then writes the log at level Warn
    // to ipc.log in a fresh directory, keeping the saved facility.
    ipc_log_t() : level_(GetIpcLog().GetSyslogLevel()), facility_(GetIpcLog().GetFacility()) {
        GetIpcLog().Initialize(dir_.file("ipc.log"), log4cxx::Level::Warn, facility_, false);
    }
    ~ipc_log_t() { GetIpcLog().Initialize("", level_, facility_, false); }

    // Reads the whole file on each call, so it sees every line written up to that point.
    bool contains(const std::string& text) const {
        return read_text(dir_.file("ipc.log")).find(text) != std::string::npos;
    }

private:
    KxTestDir dir_;
    log4cxx::Level::LevelEnum level_;
    int facility_;
};

} // namespace agent_test
