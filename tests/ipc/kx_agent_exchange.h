/*
 * Starts an agent process that records every request it receives, then connects one library
 * connection to it, over a Unix socket in a fresh test directory or over TCP on 127.0.0.1. Each
 * Run sends its message on that same connection, so the exchanges of one test share it. Requests
 * reads back what the agent recorded.
 */
#ifndef KAVEX_TESTS_IPC_KX_AGENT_EXCHANGE_H
#define KAVEX_TESTS_IPC_KX_AGENT_EXCHANGE_H

#include <memory>
#include <string>
#include <vector>

#include "ipc/kx_client_exchange.h"
#include "ipc/kx_ipc_factory.h"
#include "kx_agent_stand_in.h"

// Runs the message against a stand-in agent started with the given
// switches; afterwards the recorded requests are in `requests`.
class AgentExchange {
public:
    explicit AgentExchange(std::vector<std::string> switches, bool tcp = false)
    {
        record = dir.file("requests");
        switches.insert(switches.end(), {"--record", record});
        if (tcp)
            switches.insert(switches.end(), {"--tcp", "127.0.0.1"});
        else
            switches.insert(switches.end(), {"--unix", dir.file("agent.sock")});
        agent.reset(new KxAgentStandIn(switches));
        const std::string spec =
            tcp ? "inet:" + std::to_string(agent->port()) + "@127.0.0.1" : "local:" + dir.file("agent.sock");
        connection = kavex::ipc::KxIpcFactorySingleton::instance()->CreateIPC("", spec);
        connection->Connect(kavex::base::KxTimeout(30, kavex::base::KxTimeout::Seconds), nullptr);
    }

    bool Run(kavex::ipc::KxClientProtocol& message)
    {
        return kavex::ipc::ExecuteClientExchange(
            &message, connection, kavex::base::KxDeadline(kavex::base::KxTimeout(30, kavex::base::KxTimeout::Seconds)),
            0);
    }

    std::vector<std::string> Requests() const { return KxAgentStandIn::Requests(record); }

    // Declared first, so it exists before the constructor body uses it and is destroyed last,
    // after the connection is dropped and the agent is stopped.
    KxTestDir dir;
    std::string record;
    std::unique_ptr<KxAgentStandIn> agent;
    boost::shared_ptr<kavex::ipc::KxIPC> connection;
};

#endif
