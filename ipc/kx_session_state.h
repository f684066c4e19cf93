/*
 * Declares the session state hierarchy and the process-wide table that holds one object of each
 * state. KxSessionState supplies the defaults: operations that do nothing, a Cancel that answers
 * false, an acquire and a release that throw, and a RegisterNotify that forwards to the pool
 * manager. Each subclass overrides only what has meaning in its state, while Terminal overrides
 * every operation to throw. States reach one another through the States pointer, both to switch a
 * session and to reuse each other's code.
 */
#ifndef KAVEX_IPC_KX_SESSION_STATE_H
#define KAVEX_IPC_KX_SESSION_STATE_H

#include <string>
#include <boost/scoped_ptr.hpp>
#include <boost/shared_ptr.hpp>

#include "ipc/kx_pool_manager.h"

namespace kavex {
namespace ipc {

class KxSession;

// One state of a session's life cycle. States hold no data: one object of
// each lives in the process-wide table, and every session operation works on
// its own clone of the current one, so a switch by one thread never pulls an
// object from under another.
class KxSessionState {
public:
    virtual ~KxSessionState() {}
    // Returns a new heap object of the same state, which the caller owns and must delete.
    virtual KxSessionState* Clone() const = 0;
    // Operations take a const session because the switch and the pool manager are reached through
    // const members.
    virtual void Open(const KxSession* session, const std::string& spec, const ConnSettings& settings) const;
    virtual void Open(const KxSession* session, const KxAddressList& list, const ConnSettings& settings) const;
    virtual void Close(const KxSession* session) const;
    virtual void Suspend(const KxSession* session) const;
    virtual void Resume(const KxSession* session) const;
    // The only operation taking a non-const session, because Finish deletes the session's pool
    // manager.
    virtual void Terminate(KxSession* session) const;
    virtual bool Cancel(const KxSession* session, unsigned long id) const;
    // Only Opened hands out connections; Suspended waits and asks for a recall, and the other
    // states throw.
    virtual boost::shared_ptr<KxIPC> AquireConnection(const KxSession* session,
                                                      const kavex::base::KxDeadline& deadline) const;
    virtual void ReleaseConnection(const KxSession* session, boost::shared_ptr<KxIPC> connection) const;
    virtual void RegisterNotify(const KxSession* session, const KxIfConnectionHandler* handler) const;
    // Used in the base class's exception messages to name the state that refused.
    virtual std::string StateName() const;

    static const KxSessionState* InitialState();

protected:
    // Deletes the session's pool manager and switches to Terminal.
    void Finish(KxSession* session) const;
};

// Overrides only Open and Terminate. Close, Suspend and Resume therefore do nothing here, and
// acquiring or releasing throws.
class KxInitialSessionState : public KxSessionState {
public:
    KxSessionState* Clone() const override { return new KxInitialSessionState; }
    void Open(const KxSession* session, const std::string& spec, const ConnSettings& settings) const override;
    void Open(const KxSession* session, const KxAddressList& list, const ConnSettings& settings) const override;
    void Terminate(KxSession* session) const override;
    std::string StateName() const override { return "Initial State"; }
};

// Suspended's Open, Close and Terminate call into this state through the table.
class KxOpenedSessionState : public KxSessionState {
public:
    KxSessionState* Clone() const override { return new KxOpenedSessionState; }
    void Open(const KxSession* session, const std::string& spec, const ConnSettings& settings) const override;
    void Open(const KxSession* session, const KxAddressList& list, const ConnSettings& settings) const override;
    void Close(const KxSession* session) const override;
    void Suspend(const KxSession* session) const override;
    void Terminate(KxSession* session) const override;
    bool Cancel(const KxSession* session, unsigned long id) const override;
    boost::shared_ptr<KxIPC> AquireConnection(const KxSession* session,
                                              const kavex::base::KxDeadline& deadline) const override;
    void ReleaseConnection(const KxSession* session, boost::shared_ptr<KxIPC> connection) const override;
    std::string StateName() const override { return "Opened State"; }
};

// With no Close, Suspend or Resume override, these do nothing once closed, and Cancel answers
// false.
class KxClosedSessionState : public KxSessionState {
public:
    KxSessionState* Clone() const override { return new KxClosedSessionState; }
    void Open(const KxSession* session, const std::string& spec, const ConnSettings& settings) const override;
    void Open(const KxSession* session, const KxAddressList& list, const ConnSettings& settings) const override;
    void Terminate(KxSession* session) const override;
    boost::shared_ptr<KxIPC> AquireConnection(const KxSession* session,
                                              const kavex::base::KxDeadline& deadline) const override;
    void ReleaseConnection(const KxSession* session, boost::shared_ptr<KxIPC> connection) const override;
    std::string StateName() const override { return "Closed State"; }
};

// Has no Suspend override, so suspending a suspended session does nothing.
class KxSuspendedSessionState : public KxSessionState {
public:
    KxSessionState* Clone() const override { return new KxSuspendedSessionState; }
    void Open(const KxSession* session, const std::string& spec, const ConnSettings& settings) const override;
    void Open(const KxSession* session, const KxAddressList& list, const ConnSettings& settings) const override;
    void Close(const KxSession* session) const override;
    void Resume(const KxSession* session) const override;
    void Terminate(KxSession* session) const override;
    bool Cancel(const KxSession* session, unsigned long id) const override;
    boost::shared_ptr<KxIPC> AquireConnection(const KxSession* session,
                                              const kavex::base::KxDeadline& deadline) const override;
    void ReleaseConnection(const KxSession* session, boost::shared_ptr<KxIPC> connection) const override;
    std::string StateName() const override { return "Suspended State"; }
};

// Reached only through Finish and never left, since every operation throws KxSessionDestroyed.
class KxTerminalSessionState : public KxSessionState {
public:
    KxSessionState* Clone() const override { return new KxTerminalSessionState; }
    void Open(const KxSession* session, const std::string& spec, const ConnSettings& settings) const override;
    void Open(const KxSession* session, const KxAddressList& list, const ConnSettings& settings) const override;
    void Close(const KxSession* session) const override;
    void Suspend(const KxSession* session) const override;
    void Resume(const KxSession* session) const override;
    void Terminate(KxSession* session) const override;
    bool Cancel(const KxSession* session, unsigned long id) const override;
    boost::shared_ptr<KxIPC> AquireConnection(const KxSession* session,
                                              const kavex::base::KxDeadline& deadline) const override;
    void ReleaseConnection(const KxSession* session, boost::shared_ptr<KxIPC> connection) const override;
    void RegisterNotify(const KxSession* session, const KxIfConnectionHandler* handler) const override;
    std::string StateName() const override { return "Terminal State"; }
};

// One object of each state, for the whole process.
class KxSessionStateTable {
public:
    // Builds all five states at once.
    KxSessionStateTable();
    const KxSessionState* Initial() const { return m_initial.get(); }
    const KxSessionState* Opened() const { return m_opened.get(); }
    const KxSessionState* Closed() const { return m_closed.get(); }
    const KxSessionState* Suspended() const { return m_suspended.get(); }
    const KxSessionState* Terminal() const { return m_terminal.get(); }

private:
    // The scoped pointers make the table the sole owner of each state.
    boost::scoped_ptr<KxSessionState> m_initial;
    boost::scoped_ptr<KxSessionState> m_opened;
    boost::scoped_ptr<KxSessionState> m_closed;
    boost::scoped_ptr<KxSessionState> m_suspended;
    boost::scoped_ptr<KxSessionState> m_terminal;
};

// Set in the source file from KxSingleton and read by every state to switch sessions or borrow
// another state's code.
extern const KxSessionStateTable* States;

} // namespace ipc
} // namespace kavex

#endif
