/*
 * Implements the session pool manager interface over a plain queue: tests push connections into
 * ready, GetReady hands them out front first, and Release puts a returned one at the back for
 * reuse. CloseConnection counts each close in closed and closes the connection. Open keeps the
 * settings it is given so that GetConnSettings reports them, and the other control calls succeed
 * without doing anything.
 */
#ifndef KAVEX_TESTS_IPC_KX_ACCEPTED_POOL_H
#define KAVEX_TESTS_IPC_KX_ACCEPTED_POOL_H

#include <deque>
#include <string>

#include "ipc/kx_conn_settings.h"
#include "ipc/kx_pool_manager.h"
#include "utils/kx_exception.h"

// Hands out the connections it was given, as a pool of accepted connections
// would; an empty pool times out at once.
class AcceptedPool : public kavex::ipc::KxIfSessionPoolManager {
public:
    // m_settings holds ConnSettings(1) until Open replaces it.
    AcceptedPool() : m_settings(1) {}
    std::deque<boost::shared_ptr<kavex::ipc::KxIPC>> ready;
    // Number of CloseConnection calls; a closed connection is not put back into ready.
    int closed = 0;

    bool Open(const kavex::ipc::KxAddressList&, const kavex::ipc::ConnSettings& settings, bool) override
    {
        m_settings = settings;
        return true;
    }
    bool Reopen(const kavex::ipc::KxAddressList&, const kavex::ipc::ConnSettings&, bool) override { return true; }
    bool Close() override { return true; }
    bool Suspend() override { return true; }
    bool Resume() override { return true; }
    bool Cancel(unsigned long) override { return true; }
    bool Sleep(const kavex::base::KxDeadline&) override { return true; }
    bool WakeUpAll() override { return true; }
    bool RunMaintainer() override { return true; }
    bool StopMaintainer() override { return true; }
    std::string GetAddressesAsString() const override { return "accepted"; }
    boost::shared_ptr<kavex::ipc::KxIPC> GetReady(const kavex::base::KxDeadline&) override
    {
        // Throws at once instead of waiting for the deadline, so an empty queue ends a wait
        // immediately.
        if (ready.empty())
            throw kavex::base::KxTimedOut("no connection", kavex::base::KxTimeout(0, kavex::base::KxTimeout::Seconds));
        boost::shared_ptr<kavex::ipc::KxIPC> connection = ready.front();
        ready.pop_front();
        return connection;
    }
    void Release(boost::shared_ptr<kavex::ipc::KxIPC> connection) override { ready.push_back(connection); }
    void CloseConnection(boost::shared_ptr<kavex::ipc::KxIPC> connection) override
    {
        ++closed;
        connection->Close();
    }
    void CorrectConnectionsNum(unsigned) override {}
    const kavex::ipc::ConnSettings& GetConnSettings() const override { return m_settings; }
    void DumpStat(const std::string&) override {}

private:
    kavex::ipc::ConnSettings m_settings;
};

#endif
