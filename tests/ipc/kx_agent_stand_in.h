#ifndef KAVEX_TESTS_IPC_KX_AGENT_STAND_IN_H
#define KAVEX_TESTS_IPC_KX_AGENT_STAND_IN_H

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <poll.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "kx_stand_in_spawn.h"
#include "kx_test_dir.h"

// Runs the stand-in agent of sim/agent with the given switches and waits for
// its "READY" line, which it prints once it listens. Stopped on destruction.
class KxAgentStandIn {
public:
    explicit KxAgentStandIn(const std::vector<std::string>& switches)
    {
        int out = -1;
        m_pid = SpawnStandInAgent(switches, out);
        FILE* in = fdopen(out, "r");
        char line[512];
        // An agent that never says it is ready is not waited for beyond a
        // deadline (which only bounds a failure: a loaded machine may need
        // much of it).
        pollfd ready = {out, POLLIN, 0};
        const bool got = Poll(ready, 120 * 1000) && fgets(line, sizeof line, in) != nullptr;
        fclose(in);
        if (!got || std::string(line).rfind("READY", 0) != 0) {
            Stop();
            throw std::runtime_error("the stand-in agent did not start");
        }
        m_ready = line;
        const size_t port = m_ready.find("port=");
        if (port != std::string::npos)
            m_port = std::stoi(m_ready.substr(port + 5));
    }
    ~KxAgentStandIn() { Stop(); }
    KxAgentStandIn(const KxAgentStandIn&) = delete;
    KxAgentStandIn& operator=(const KxAgentStandIn&) = delete;

    int port() const { return m_port; }
    pid_t pid() const { return m_pid; }

    // Freezes the agent where it is, returning once every thread of it has
    // stopped: requests sent meanwhile wait unanswered in its socket until
    // Continue().
    void Pause()
    {
        if (m_pid > 0 && !m_paused) {
            kill(m_pid, SIGSTOP);
            int status;
            waitpid(m_pid, &status, WUNTRACED);
            m_paused = true;
        }
    }
    void Continue()
    {
        if (m_pid > 0 && m_paused) {
            kill(m_pid, SIGCONT);
            m_paused = false;
        }
    }

    // Ends the agent at once; a paused agent answers nothing more.
    void Kill()
    {
        if (m_pid > 0) {
            kill(m_pid, SIGKILL);
            int status;
            waitpid(m_pid, &status, 0);
            m_pid = -1;
            m_paused = false;
        }
    }

    void Stop()
    {
        // A paused agent would take SIGTERM on whichever of its threads wakes
        // first, not on the main thread that waits for it.
        if (m_paused) {
            Kill();
            return;
        }
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            // One that outlives a deadline is killed.
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            int status;
            while (waitpid(m_pid, &status, WNOHANG) == 0) {
                if (std::chrono::steady_clock::now() > until) {
                    Kill();
                    return;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            m_pid = -1;
        }
    }

    // The recorded requests, one "id=XXXX body=HEX" line each.
    static std::vector<std::string> Requests(const std::string& record)
    {
        std::vector<std::string> lines;
        std::string text = read_text(record);
        size_t start = 0;
        while (start < text.size()) {
            size_t end = text.find('\n', start);
            if (end == std::string::npos)
                end = text.size();
            lines.push_back(text.substr(start, end - start));
            start = end + 1;
        }
        return lines;
    }

private:
    static bool Poll(pollfd& fd, int timeout_ms)
    {
        for (;;) {
            const int n = poll(&fd, 1, timeout_ms);
            if (n >= 0 || errno != EINTR)
                return n > 0;
        }
    }

    pid_t m_pid = -1;
    bool m_paused = false;
    int m_port = 0;
    std::string m_ready;
};

#endif
