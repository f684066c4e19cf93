// The session life cycle over a pool that only records what it is asked.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ipc/kx_client_session.h"
#include "ipc/kx_session_state.h"
#include "utils/kx_exception.h"

using kavex::base::KxDeadline;
using kavex::ipc::ConnSettings;
using kavex::ipc::KxAddressList;
using kavex::ipc::KxClientSession;
using kavex::ipc::KxIPC;
using kavex::ipc::KxSessionState;
using kavex::ipc::States;

namespace {

// Stands in for the session's pool. Every operation appends its name to the caller's vector and
// reports success. GetReady hands out an empty pointer, and the destructor appends "deleted". A
// test can therefore read the exact sequence of pool calls that a session state made, including
// the point where the pool was deleted.
class RecordingPool : public kavex::ipc::KxIfSessionPoolManager {
public:
    explicit RecordingPool(std::vector<std::string>& calls) : m_calls(calls) {}
    ~RecordingPool() override { m_calls.push_back("deleted"); }
    bool Open(const KxAddressList&, const ConnSettings&, bool) override { return Note("Open"); }
    bool Reopen(const KxAddressList&, const ConnSettings&, bool) override { return Note("Reopen"); }
    bool Close() override { return Note("Close"); }
    bool Suspend() override { return Note("Suspend"); }
    bool Resume() override { return Note("Resume"); }
    bool Cancel(unsigned long) override { return Note("Cancel"); }
    bool Sleep(const KxDeadline&) override { return Note("Sleep"); }
    bool WakeUpAll() override { return Note("WakeUpAll"); }
    bool RunMaintainer() override { return Note("RunMaintainer"); }
    bool StopMaintainer() override { return Note("StopMaintainer"); }
    std::string GetAddressesAsString() const override { return ""; }
    boost::shared_ptr<KxIPC> GetReady(const KxDeadline&) override
    {
        Note("GetReady");
        return boost::shared_ptr<KxIPC>();
    }
    void Release(boost::shared_ptr<KxIPC>) override { Note("Release"); }
    void CloseConnection(boost::shared_ptr<KxIPC>) override { Note("CloseConnection"); }
    void CorrectConnectionsNum(unsigned) override {}
    const ConnSettings& GetConnSettings() const override { return m_settings; }
    void DumpStat(const std::string&) override {}

private:
    bool Note(const char* call)
    {
        m_calls.push_back(call);
        return true;
    }
    std::vector<std::string>& m_calls;
    ConnSettings m_settings{0};
};

struct Fixture {
    // The session is given the pool at construction; the Terminate test shows the session deleting
    // it, which is recorded as "deleted".
    Fixture() : session(new KxClientSession(new RecordingPool(calls))) {}
    std::string State() const
    {
        // The copy from _GetStateCopy is owned here and freed once its name has been read.
        std::unique_ptr<KxSessionState> copy(session->_GetStateCopy());
        return copy->StateName();
    }
    // calls is declared before session, so it is destroyed after it, and the pool's destructor
    // still has a vector to append "deleted" to.
    std::vector<std::string> calls;
    std::unique_ptr<KxClientSession> session;
};

typedef std::vector<std::string> Calls;

// Maps a state name to its shared state object; any name other than the first three, here
// "Suspended State", falls through to Suspended.
const KxSessionState* ByName(const std::string& name)
{
    if (name == "Initial State")
        return States->Initial();
    if (name == "Opened State")
        return States->Opened();
    if (name == "Closed State")
        return States->Closed();
    return States->Suspended();
}

} // namespace

TEST(SessionState, TransitionTable)
{
    struct Case {
        const char* from;
        const char* operation;
        Calls calls;
        const char* to;
    };
    // Each case starts in one state, performs one operation, and expects the listed pool calls in
    // order and the resulting state. For example, Opened with Close stops the maintainer, then
    // closes the pool, and ends in Closed. Initial or Closed with Close calls nothing and stays
    // put.
    const std::vector<Case> cases = {
        {"Initial State", "Open", {"Open", "RunMaintainer"}, "Opened State"},
        {"Opened State", "Open", {"Reopen"}, "Opened State"},
        {"Closed State", "Open", {"Open", "RunMaintainer"}, "Opened State"},
        {"Suspended State", "Open", {"Reopen"}, "Suspended State"},
        {"Initial State", "Close", {}, "Initial State"},
        {"Opened State", "Close", {"StopMaintainer", "Close"}, "Closed State"},
        {"Closed State", "Close", {}, "Closed State"},
        {"Suspended State", "Close", {"StopMaintainer", "Close"}, "Closed State"},
        {"Initial State", "Pause", {}, "Initial State"},
        {"Opened State", "Pause", {"Suspend"}, "Suspended State"},
        {"Closed State", "Pause", {}, "Closed State"},
        {"Suspended State", "Pause", {}, "Suspended State"},
        {"Initial State", "Resume", {}, "Initial State"},
        {"Opened State", "Resume", {}, "Opened State"},
        {"Closed State", "Resume", {}, "Closed State"},
        {"Suspended State", "Resume", {"WakeUpAll", "Resume"}, "Opened State"},
    };
    for (const Case& c : cases) {
        Fixture f;
        // _SwitchState sets the starting state without any pool call; the cases that expect no
        // calls, such as Opened with Resume, depend on that.
        f.session->_SwitchState(ByName(c.from));
        const std::string op = c.operation;
        if (op == "Open")
            f.session->Open("local:/tmp/agent.sock", ConnSettings(1));
        else if (op == "Close")
            f.session->Close();
        else if (op == "Pause")
            f.session->Pause();
        else
            f.session->Resume();
        EXPECT_EQ(f.calls, c.calls) << c.from << " " << c.operation;
        EXPECT_EQ(f.State(), c.to) << c.from << " " << c.operation;
        f.calls.clear();
        // Keep destruction out of the recorded calls of the next case.
        f.session->_SwitchState(States->Initial());
    }
}

TEST(SessionState, AcquiringAndReleasingByState)
{
    Fixture f;
    boost::shared_ptr<KxIPC> none;
    // Clone gives this test its own copy of the shared Initial state, freed by the unique_ptr.
    std::unique_ptr<KxSessionState> initial(States->Initial()->Clone());
    try {
        initial->AquireConnection(f.session.get(), kavex::base::kDeadlineInfinite);
        FAIL();
    } catch (const kavex::base::KxException& e) {
        EXPECT_STREQ(e.what(), "Initial State: A session state doesn't allows to aquire connections");
    }
    try {
        initial->ReleaseConnection(f.session.get(), none);
        FAIL();
    } catch (const kavex::base::KxException& e) {
        EXPECT_STREQ(e.what(), "Initial State: A session state doesn't allows to release connections");
    }
    try {
        States->Closed()->AquireConnection(f.session.get(), kavex::base::kDeadlineInfinite);
        FAIL();
    } catch (const kavex::base::KxSessionClosed& e) {
        EXPECT_STREQ(e.what(), "session has been closed: thread has been canceled");
    }
    // A connection released after Close is closed, not pooled.
    States->Closed()->ReleaseConnection(f.session.get(), none);
    // An opened session hands a released connection back to the pool, where a closed one closes
    // it.
    States->Opened()->ReleaseConnection(f.session.get(), none);
    EXPECT_THROW(States->Suspended()->AquireConnection(f.session.get(), kavex::base::kDeadlineInfinite),
                 kavex::base::KxNeedRecall);
    // Only the hooks that reached the pool left a call, in the order they ran; the refused Initial
    // calls and the refused Closed acquire made none.
    EXPECT_EQ(f.calls, (Calls{"CloseConnection", "Release", "Sleep"}));
}

TEST(SessionState, TerminateAndTheTerminalState)
{
    {
        Fixture never;
        never.session.reset();
        // A never-opened session is destroyed without Close: it only wakes any sleepers and
        // deletes the pool.
        EXPECT_EQ(never.calls, (Calls{"WakeUpAll", "deleted"})) << "a session never opened is not closed";
    }
    Fixture f;
    f.session->Open("local:/tmp/agent.sock", ConnSettings(1));
    f.calls.clear();
    std::unique_ptr<KxSessionState> opened(f.session->_GetStateCopy());
    opened->Terminate(f.session.get());
    // Terminating an opened session stops the maintainer, closes the pool and then deletes it,
    // after which the session holds no pool.
    EXPECT_EQ(f.calls, (Calls{"StopMaintainer", "Close", "deleted"}));
    EXPECT_EQ(f.State(), "Terminal State");
    EXPECT_EQ(f.session->GetPoolManager(), nullptr);
    // This is the exact text that every operation in the Terminal state must throw with
    // KxSessionDestroyed.
    const std::string text = "TerminalSessionStatesession has been deleted: thread has been canceled";
    const KxSessionState* terminal = States->Terminal();
    std::vector<std::function<void()>> operations = {
        [&] { terminal->Open(f.session.get(), "local:/x", ConnSettings(1)); },
        [&] { terminal->Close(f.session.get()); },
        [&] { terminal->Suspend(f.session.get()); },
        [&] { terminal->Resume(f.session.get()); },
        [&] { terminal->Terminate(f.session.get()); },
        [&] { terminal->Cancel(f.session.get(), 1); },
        [&] { terminal->AquireConnection(f.session.get(), kavex::base::kDeadlineInfinite); },
        [&] { terminal->ReleaseConnection(f.session.get(), boost::shared_ptr<KxIPC>()); },
        [&] { terminal->RegisterNotify(f.session.get(), nullptr); },
    };
    // Every operation, Terminate included, must throw KxSessionDestroyed; one that returns is
    // reported with its index.
    for (size_t i = 0; i < operations.size(); ++i) {
        try {
            operations[i]();
            ADD_FAILURE() << "operation " << i << " worked in the Terminal state";
        } catch (const kavex::base::KxSessionDestroyed& e) {
            EXPECT_EQ(e.what(), text) << i;
        }
    }
}
