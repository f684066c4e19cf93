/*
 * Implements the session life cycle as five states that hold no data, each forwarding a session
 * operation to the session's pool manager and moving the session on with _SwitchState. A session
 * starts in Initial. The first Open opens the pool and starts its maintainer, leading to Opened.
 * From Opened, Close leads to Closed, Suspend to Suspended and Terminate to Terminal. Closed
 * reopens through Initial's code, Suspended borrows Opened's Open, Close and Terminate, and
 * Terminal throws KxSessionDestroyed for every operation. Terminal is reached only through Finish,
 * which also deletes the pool manager.
 */
#include "ipc/kx_session_state.h"

#include "ipc/kx_session.h"
#include "ipc/kx_singleton.h"
#include "utils/kx_exception.h"

namespace kavex {
namespace ipc {

using kavex::base::KxDeadline;
using kavex::base::KxException;
using kavex::base::KxSessionDestroyed;

// Assigned during static initialisation, before any thread exists.
const KxSessionStateTable* States = kavex::patterns::KxSingleton<KxSessionStateTable>::instance();

// Each state is built once here and owned by the table; because the table comes from KxSingleton,
// these objects live for the rest of the process.
KxSessionStateTable::KxSessionStateTable()
    : m_initial(new KxInitialSessionState),
      m_opened(new KxOpenedSessionState),
      m_closed(new KxClosedSessionState),
      m_suspended(new KxSuspendedSessionState),
      m_terminal(new KxTerminalSessionState)
{
}

// Answers the table's shared object, not a clone; callers needing their own copy call Clone on it.
const KxSessionState* KxSessionState::InitialState() { return States->Initial(); }

// The base: nothing happens, and connections can be neither acquired nor released.
void KxSessionState::Open(const KxSession*, const std::string&, const ConnSettings&) const {}
void KxSessionState::Open(const KxSession*, const KxAddressList&, const ConnSettings&) const {}
void KxSessionState::Close(const KxSession*) const {}
void KxSessionState::Suspend(const KxSession*) const {}
void KxSessionState::Resume(const KxSession*) const {}
void KxSessionState::Terminate(KxSession*) const {}
// With no running pool there is nothing to cancel, so the base reports every cancel as not done.
bool KxSessionState::Cancel(const KxSession*, unsigned long) const { return false; }
std::string KxSessionState::StateName() const { return "Abstract Base State"; }

boost::shared_ptr<KxIPC> KxSessionState::AquireConnection(const KxSession*, const KxDeadline&) const
{
    // The message carries the overriding state's name, so a session still in Initial reports
    // "Initial State: A session state doesn't allows to aquire connections".
    throw KxException(StateName() + ": A session state doesn't allows to aquire connections");
}

void KxSessionState::ReleaseConnection(const KxSession*, boost::shared_ptr<KxIPC>) const
{
    throw KxException(StateName() + ": A session state doesn't allows to release connections");
}

void KxSessionState::RegisterNotify(const KxSession* session, const KxIfConnectionHandler* handler) const
{
    // Every state but Terminal keeps this forwarding; Terminal overrides it because its pool
    // manager has already been deleted.
    session->GetPoolManager()->RegisterNotify(handler);
}

void KxSessionState::Finish(KxSession* session) const
{
    // Switching before deleting means an operation that starts afterwards dispatches to Terminal
    // and gets KxSessionDestroyed instead of reaching the pool manager being deleted.
    session->_SwitchState(States->Terminal());
    session->_DeletePoolManager();
}

// Initial: the first Open opens the pool and starts its maintainer.
void KxInitialSessionState::Open(const KxSession* session, const std::string& spec, const ConnSettings& settings) const
{
    // Wraps the single spec in a one-element list so both overloads share one path.
    Open(session, KxAddressList{spec}, settings);
}

void KxInitialSessionState::Open(const KxSession* session, const KxAddressList& list,
                                 const ConnSettings& settings) const
{
    KxIfPoolManager* pool = session->GetPoolManager();
    // The short circuit skips the maintainer when Open fails, and the switch below runs only when
    // both succeed, so after any failure the session is still Initial and Open may be tried again.
    if (!pool->Open(list, settings, true) || !pool->RunMaintainer())
        throw KxException("SessionState::Open - cannot initialize connections pool");
    session->_SwitchState(States->Opened());
}

// Initial has never opened a pool, so there is nothing to close before Finish.
void KxInitialSessionState::Terminate(KxSession* session) const { Finish(session); }

// Opened.
void KxOpenedSessionState::Open(const KxSession* session, const std::string& spec, const ConnSettings& settings) const
{
    Open(session, KxAddressList{spec}, settings);
}

void KxOpenedSessionState::Open(const KxSession* session, const KxAddressList& list, const ConnSettings& settings) const
{
    // A second Open reopens the pool with the new addresses and settings; the session stays Opened
    // whether or not this succeeds.
    if (!session->GetPoolManager()->Reopen(list, settings, true))
        throw KxException("OpenedSessionState::Reopen - cannot reinit connections pool");
}

void KxOpenedSessionState::Close(const KxSession* session) const
{
    // The switch comes first so that, while the maintainer stops and the pool closes, new
    // acquisitions throw KxSessionClosed and late releases close their connection instead of
    // returning it. If either step fails, the exception leaves the session in Closed.
    session->_SwitchState(States->Closed());
    KxIfPoolManager* pool = session->GetPoolManager();
    if (!pool->StopMaintainer() || !pool->Close())
        throw KxException("SessionState::Close - cannot close connections pool");
}

void KxOpenedSessionState::Suspend(const KxSession* session) const
{
    // The state changes only after the pool has suspended, so a failure leaves the session Opened.
    if (!session->GetPoolManager()->Suspend())
        throw KxException("OpenedSessionState::Close - cannot suspend connections pool");
    session->_SwitchState(States->Suspended());
}

void KxOpenedSessionState::Terminate(KxSession* session) const
{
    // Named through the table because Suspended's Terminate also runs this code; the session
    // passes through Closed and then Finish moves it to Terminal. If Close throws, Finish is never
    // reached.
    States->Opened()->Close(session);
    Finish(session);
}

bool KxOpenedSessionState::Cancel(const KxSession* session, unsigned long id) const
{
    return session->GetPoolManager()->Cancel(id);
}

boost::shared_ptr<KxIPC> KxOpenedSessionState::AquireConnection(const KxSession* session,
                                                                const KxDeadline& deadline) const
{
    // The caller's deadline bounds the pool manager's GetReady, whose result is returned as is.
    return session->GetPoolManager()->GetReady(deadline);
}

void KxOpenedSessionState::ReleaseConnection(const KxSession* session, boost::shared_ptr<KxIPC> connection) const
{
    session->GetPoolManager()->Release(connection);
}

// Closed: opens again like Initial; late releases close their connection.
void KxClosedSessionState::Open(const KxSession* session, const std::string& spec, const ConnSettings& settings) const
{
    // Reopening runs Initial's code, which opens the pool again, restarts the maintainer and
    // switches to Opened.
    States->Initial()->Open(session, spec, settings);
}

void KxClosedSessionState::Open(const KxSession* session, const KxAddressList& list, const ConnSettings& settings) const
{
    States->Initial()->Open(session, list, settings);
}

// Close already stopped the maintainer and closed the pool, so only Finish remains.
void KxClosedSessionState::Terminate(KxSession* session) const { Finish(session); }

boost::shared_ptr<KxIPC> KxClosedSessionState::AquireConnection(const KxSession*, const KxDeadline&) const
{
    throw kavex::base::KxSessionClosed();
}

void KxClosedSessionState::ReleaseConnection(const KxSession* session, boost::shared_ptr<KxIPC> connection) const
{
    // A connection handed back after Close is closed through the pool manager rather than released
    // to the pool.
    session->GetPoolManager()->CloseConnection(connection);
}

// Suspended: acquisition sleeps until the state changes, then asks for a recall.
void KxSuspendedSessionState::Open(const KxSession* session, const std::string& spec,
                                   const ConnSettings& settings) const
{
    // Reopens the pool while the session stays Suspended, since Opened's Open never switches
    // state.
    States->Opened()->Open(session, spec, settings);
}

void KxSuspendedSessionState::Open(const KxSession* session, const KxAddressList& list,
                                   const ConnSettings& settings) const
{
    States->Opened()->Open(session, list, settings);
}

void KxSuspendedSessionState::Close(const KxSession* session) const { States->Opened()->Close(session); }

void KxSuspendedSessionState::Resume(const KxSession* session) const
{
    // Switching before waking the sleepers means a thread leaving Sleep in AquireConnection and
    // recalling finds Opened. If the pool's Resume then fails, the session is already Opened.
    session->_SwitchState(States->Opened());
    KxIfPoolManager* pool = session->GetPoolManager();
    pool->WakeUpAll();
    if (!pool->Resume())
        throw KxException("SuspendedSessionState::Resume error");
}

void KxSuspendedSessionState::Terminate(KxSession* session) const { States->Opened()->Terminate(session); }

bool KxSuspendedSessionState::Cancel(const KxSession* session, unsigned long id) const
{
    return session->GetPoolManager()->Cancel(id);
}

boost::shared_ptr<KxIPC> KxSuspendedSessionState::AquireConnection(const KxSession* session,
                                                                   const KxDeadline& deadline) const
{
    // A successful Sleep ends in KxNeedRecall, telling the caller to try again under whatever
    // state is now current; a failed wait becomes a plain KxException.
    if (session->GetPoolManager()->Sleep(deadline))
        throw kavex::base::KxNeedRecall();
    throw KxException("SuspendedSessionState::AquireConnection - a waiting for a change of a state is failed");
}

void KxSuspendedSessionState::ReleaseConnection(const KxSession* session, boost::shared_ptr<KxIPC> connection) const
{
    // Connections acquired before the suspension can still come back to the pool.
    session->GetPoolManager()->Release(connection);
}

// Terminal: nothing works any more.
void KxTerminalSessionState::Open(const KxSession*, const std::string&, const ConnSettings&) const
{
    throw KxSessionDestroyed("TerminalSessionState");
}
void KxTerminalSessionState::Open(const KxSession*, const KxAddressList&, const ConnSettings&) const
{
    throw KxSessionDestroyed("TerminalSessionState");
}
void KxTerminalSessionState::Close(const KxSession*) const { throw KxSessionDestroyed("TerminalSessionState"); }
void KxTerminalSessionState::Suspend(const KxSession*) const { throw KxSessionDestroyed("TerminalSessionState"); }
void KxTerminalSessionState::Resume(const KxSession*) const { throw KxSessionDestroyed("TerminalSessionState"); }
void KxTerminalSessionState::Terminate(KxSession*) const { throw KxSessionDestroyed("TerminalSessionState"); }
bool KxTerminalSessionState::Cancel(const KxSession*, unsigned long) const
{
    throw KxSessionDestroyed("TerminalSessionState");
}
boost::shared_ptr<KxIPC> KxTerminalSessionState::AquireConnection(const KxSession*, const KxDeadline&) const
{
    throw KxSessionDestroyed("TerminalSessionState");
}
void KxTerminalSessionState::ReleaseConnection(const KxSession*, boost::shared_ptr<KxIPC>) const
{
    throw KxSessionDestroyed("TerminalSessionState");
}
void KxTerminalSessionState::RegisterNotify(const KxSession*, const KxIfConnectionHandler*) const
{
    // Overridden because the base would forward to a pool manager that Finish has deleted.
    throw KxSessionDestroyed("TerminalSessionState");
}

} // namespace ipc
} // namespace kavex
