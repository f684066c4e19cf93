#ifndef KAVEX_TESTS_IPC_KX_STAND_IN_CLIENT_H
#define KAVEX_TESTS_IPC_KX_STAND_IN_CLIENT_H

#include <csignal>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "kx_stand_in_spawn.h"

// The stand-in agent of sim/agent as a client: started with --send and the
// given switches, it connects, sends, prints what came back and exits. The
// test serves it meanwhile; Finish() collects the output and the exit status.
class KxStandInClient {
public:
    // The stand-in's exit statuses.
    enum { kSuccess = 0, kRefused = 1, kMalformed = 3, kUnreachable = 4, kAbandoned = 5 };

    explicit KxStandInClient(const std::vector<std::string>& switches) { m_pid = SpawnStandInAgent(switches, m_out); }
    ~KxStandInClient()
    {
        if (m_pid > 0) {
            kill(m_pid, SIGKILL);
            Finish();
        }
    }
    KxStandInClient(const KxStandInClient&) = delete;
    KxStandInClient& operator=(const KxStandInClient&) = delete;

    // Waits for the client to end; answers its exit status (-1 when it did
    // not exit by itself).
    int Finish()
    {
        if (m_pid > 0) {
            char buf[4096];
            ssize_t n;
            while ((n = read(m_out, buf, sizeof buf)) > 0)
                m_output.append(buf, static_cast<size_t>(n));
            close(m_out);
            int status = 0;
            waitpid(m_pid, &status, 0);
            m_pid = -1;
            m_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        return m_status;
    }

    // Everything it printed: "reply=HEX", the reply's fields, "outcome=...".
    const std::string& Output()
    {
        Finish();
        return m_output;
    }

    // The value of the first line that begins with `key` ("reply=" gives the hex).
    std::string Field(const std::string& key)
    {
        const std::string& text = Output();
        size_t start = 0;
        while (start < text.size()) {
            size_t end = text.find('\n', start);
            if (end == std::string::npos)
                end = text.size();
            if (text.compare(start, key.size(), key) == 0)
                return text.substr(start + key.size(), end - start - key.size());
            start = end + 1;
        }
        return "<no " + key + ">";
    }

private:
    pid_t m_pid = -1;
    int m_out = -1;
    int m_status = -1;
    std::string m_output;
};

#endif
