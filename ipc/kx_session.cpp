/*
 * Runs messages over pooled connections, and the session's life-cycle state decides what each
 * operation does. Every operation clones the current state under a lock and calls the clone, so a
 * state switch during that call does not affect it. Execute counts itself in m_executions,
 * acquires a connection bounded by the connect time-out, and runs the derived _Execute. It then
 * returns the connection to the pool on success or closes it on failure. Close and _Shutdown wait
 * on that count before going on.
 */
#include "ipc/kx_session.h"

#include <memory>

#include "ipc/kx_pid_file.h"
#include "ipc/kx_ipc_factory.h"
#include "ipc/kx_session_state.h"
#include "utils/kx_log.h"

namespace kavex {
namespace ipc {

using kavex::base::KxDeadline;
using kavex::base::KxTimeout;

namespace {

// Calls Release() of the counter once, on every way out of an execution.
struct ExecutionGuard {
    // Raises the count on entry, and the destructor lowers it on return or throw. The count
    // therefore tracks executions still inside Execute.
    explicit ExecutionGuard(kavex::base::KxRefCounter& c) : counter(c) { counter.AddRef(0); }
    ~ExecutionGuard() { counter.Release(); }
    kavex::base::KxRefCounter& counter;
};

// How long destruction waits for executions in flight before it says so.
const int kDestroyWaitSeconds = 5;

} // namespace

KxSession::KxSession(KxIfPoolManager* pool) : m_pool(pool), m_state(KxSessionState::InitialState())
{
    if (!pool) {
        KX_IPC_ERROR("Session::ctor - a null pointer to a pool manager");
        throw kavex::base::KxParameterError("Session::ctor", "PoolManager");
    }
}

KxSession::~KxSession() { _Shutdown(); }

void KxSession::_Shutdown()
{
    // This guard matters because the most derived destructor calls _Shutdown first and this
    // class's destructor calls it again.
    if (m_shut_down)
        return;
    m_shut_down = true;
    // The pool must outlive every execution still inside it: close it first
    // (maintainer stopped, new acquisitions refused), wake whoever sleeps in
    // it, wait for the executions to leave, and only then delete it.
    try {
        std::unique_ptr<KxSessionState> state(_GetStateCopy());
        state->Close(this);
    } catch (const std::exception& e) {
        KX_IPC_ERROR("Session::dtor - cannot close the session: " << e.what());
    }
    try {
        // Wakes callers asleep in the pool so they see the closed state and leave.
        if (m_pool)
            m_pool->WakeUpAll();
        // The first wait lasts up to 5 s and only decides whether to log. The second wait has no
        // limit, because the pool must outlive every execution still inside it.
        if (!m_executions.TimedWait(KxDeadline(KxTimeout(kDestroyWaitSeconds, KxTimeout::Seconds)), 0, true)) {
            KX_IPC_WARN("Session::dtor - " << m_executions.Value() << " execution(s) still in flight, waiting");
            m_executions.Wait(0, true);
        }
    } catch (const std::exception& e) {
        KX_IPC_ERROR("Session::dtor - " << e.what());
    }
    try {
        // Terminate runs only after the executions have left; after it, GetPoolManager answers
        // null.
        std::unique_ptr<KxSessionState> state(_GetStateCopy());
        state->Terminate(this);
    } catch (const std::exception& e) {
        KX_IPC_ERROR("Session::dtor - cannot terminate the session: " << e.what());
    }
}

void KxSession::_DeletePoolManager()
{
    delete m_pool;
    // The pointer is nulled so that DumpStat and _Shutdown see no pool afterwards.
    m_pool = nullptr;
}

bool KxSession::Block(int) { return Pause(); }
bool KxSession::Unblock() { return Resume(); }

KxSessionState* KxSession::_GetStateCopy() const
{
    boost::unique_lock<boost::mutex> lock(m_state_mutex);
    // Answers a new copy that the caller owns; every caller here wraps it in a unique_ptr.
    return m_state->Clone();
}

void KxSession::_SwitchState(const KxSessionState* state) const
{
    boost::unique_lock<boost::mutex> lock(m_state_mutex);
    // Only the pointer is switched, so copies already handed out go on with the old state.
    m_state = state;
}

bool KxSession::Open(const std::string& spec, const ConnSettings& settings)
{
    return Open(KxAddressList{spec}, settings, nullptr);
}

bool KxSession::Open(const KxAddressList& list, const ConnSettings& settings, KxAddressList* resolved)
{
    KxAddressList specs;
    const KxIpcFactory& factory = *KxIpcFactorySingleton::instance();
    for (const std::string& spec : list) {
        // When ParsePidFile accepts a spec it is taken as handled and skipped here. Otherwise the
        // factory must parse it, and one bad address throws before anything opens.
        if (ParsePidFile(specs, spec))
            continue;
        boost::shared_ptr<KxIpcAddress> address = factory.CreateAddress(spec);
        if (!address) {
            KX_IPC_ERROR("can`t create incorrect address: " << spec);
            throw kavex::base::KxParameterError("Session::Open", "address", spec);
        }
        // The normalized spec from the address, not the text as given, is what reaches the state
        // and resolved.
        specs.push_back(address->GetSpec());
    }
    // The execution count starts afresh before the state opens the pool.
    m_executions.Reset();
    std::unique_ptr<KxSessionState> state(_GetStateCopy());
    state->Open(this, specs, settings);
    if (resolved)
        *resolved = specs;
    return true;
}

bool KxSession::Close()
{
    std::unique_ptr<KxSessionState> state(_GetStateCopy());
    state->Close(this);
    // Close answers only after every execution in flight has left.
    m_executions.Wait(0, true);
    return true;
}

bool KxSession::Pause()
{
    std::unique_ptr<KxSessionState> state(_GetStateCopy());
    state->Suspend(this);
    return true;
}

bool KxSession::Resume()
{
    std::unique_ptr<KxSessionState> state(_GetStateCopy());
    state->Resume(this);
    return true;
}

void KxSession::DumpStat(const std::string& file)
{
    if (m_pool)
        m_pool->DumpStat(file);
}

void KxSession::_Release(boost::shared_ptr<KxIPC> connection)
{
    std::unique_ptr<KxSessionState> state(_GetStateCopy());
    state->ReleaseConnection(this, connection);
    // Returns the connection through the state and drops one from the execution count.
    m_executions.Release();
}

bool KxSession::Execute(KxProtocol* protocol, int seconds)
{
    // The seconds become a deadline from now, so 30 means 30 s after this call.
    return Execute(protocol, KxDeadline(KxTimeout(seconds, KxTimeout::Seconds)));
}

bool KxSession::Execute(KxProtocol* protocol, const KxDeadline& deadline)
{
    // Counted first, so even a failing condition check is paired with a release.
    ExecutionGuard counted(m_executions);
    _CheckProtoCondition(protocol);

    // The acquisition deadline is the earlier of the caller's deadline and now plus the connect
    // time-out. For example, a caller's 60 s with a connect time-out of 10 s leaves 10 s for
    // acquiring.
    KxDeadline acquire_deadline(deadline);
    const KxTimeout connect_timeout = GetConnectTimeout();
    if (!connect_timeout.IsInfinite()) {
        const KxDeadline bound(connect_timeout);
        if (bound < acquire_deadline)
            acquire_deadline = bound;
    }

    boost::shared_ptr<KxIPC> connection;
    // A state switch during acquisition throws KxNeedRecall, and the loop clones the new state and
    // tries again.
    for (;;) {
        try {
            std::unique_ptr<KxSessionState> state(_GetStateCopy());
            connection = state->AquireConnection(this, acquire_deadline);
            break;
        } catch (const kavex::base::KxNeedRecall&) {
            KX_IPC_DEBUG("Session::Execute - a state has been changed, call again");
        } catch (kavex::base::KxTimedOut& e) {
            // The derived session may throw something else in place of the time-out; otherwise the
            // time-out is rethrown.
            ProcessTimeoutEvent(e);
            throw;
        } catch (const kavex::base::KxThreadCanceled& e) {
            KX_IPC_DEBUG("Session::Execute - " << e.what());
            throw;
        } catch (const std::exception& e) {
            KX_IPC_ERROR("error for address(es) [" << (m_pool ? m_pool->GetAddressesAsString() : std::string())
                                                   << "]: " << e.what());
            throw;
        }
    }

    const KxTimeout execute_timeout = GetExecuteTimeout_();
    KX_IPC_DEBUG("Session::Execute - execute timeout is " << execute_timeout.AsString());
    // A finite execute time-out starts counting now and replaces the caller's deadline, even when
    // it ends later.
    const KxDeadline exchange_deadline =
        execute_timeout.IsInfinite() ? KxDeadline(deadline) : KxDeadline(execute_timeout);

    bool result;
    try {
        result = _Execute(protocol, connection, exchange_deadline);
        if (result) {
            std::unique_ptr<KxSessionState> state(_GetStateCopy());
            state->ReleaseConnection(this, connection);
        } else {
            // A false result means the exchange failed, so the connection is closed rather than
            // reused.
            m_pool->CloseConnection(connection);
        }
    } catch (const kavex::base::KxSessionDestroyed& e) {
        // A destroyed session leaves the connection untouched.
        KX_IPC_WARN("Session::Execute (session destroyed)- " << e.what());
        throw;
    } catch (const kavex::base::KxThreadCanceled& e) {
        KX_IPC_DEBUG("Session::Execute - " << e.what());
        // On cancellation the connection goes back to the pool rather than being closed.
        std::unique_ptr<KxSessionState> state(_GetStateCopy());
        state->ReleaseConnection(this, connection);
        throw;
    } catch (const std::exception& e) {
        KX_IPC_ERROR("error for address(es) [" << m_pool->GetAddressesAsString() << "]: " << e.what());
        // Any other error closes the connection instead of returning it.
        m_pool->CloseConnection(connection);
        throw;
    }
    return result;
}

} // namespace ipc
} // namespace kavex
