/*
 * Drives ExecuteClientExchange over a socket pair with a scripted client protocol, whose pass
 * count, build and parse outcomes and request field are set per test. Each test then checks the
 * exact bytes the peer received, the replies the message parsed and the connection's end-of-use
 * time. The peer's reply is queued before the exchange runs, so the exchange reads it without
 * waiting. On the wire the message id goes out first as four big-endian bytes, but only on the
 * first pass and only when the id is non-zero. The fields BuildRequest added follow it.
 */
#include <gtest/gtest.h>

#include "ipc/kx_client_exchange.h"
#include "ipc/kx_ddp_unit.h"
#include "kx_socket_pair.h"
#include "utils/kx_exception.h"

using kavex::base::KxDeadline;
using kavex::base::KxTimeout;
using kavex::ipc::KxPDU;

namespace {

// A message made of scripted steps, to drive the exchange.
class ScriptedMessage : public kavex::ipc::KxClientProtocol {
public:
    explicit ScriptedMessage(int32_t id) : m_id(id) {}

    kavex::ipc::KxPDU* CreatePDU() override { return new kavex::ipc::KxDdpUnit; }
    // The message is complete once BuildRequest has run passes_needed times, so passes_needed sets
    // how many request and reply rounds the exchange makes.
    bool IsComplete() const override { return passes >= passes_needed; }
    int32_t GetID() const override { return m_id; }
    bool BuildRequest(KxPDU* request) override
    {
        ++passes;
        if (!build_ok)
            return false;
        // Each pass writes a distinct int32, 0x0a0b0c00 plus the pass number, so the first pass
        // sends 0a0b0c01 and the second 0a0b0c02, and the tests can tell the passes apart on the
        // wire.
        if (write_field)
            request->AddInt32(0x0a0b0c00 + passes);
        return true;
    }
    bool ParseResponse(KxPDU* response) override
    {
        // The reply's first int32 is recorded before parse_ok is reported, so a failing parse
        // still leaves the value it read.
        replies.push_back(response->GetInt32());
        return parse_ok;
    }

    int passes = 0;
    int passes_needed = 1;
    bool build_ok = true;
    bool parse_ok = true;
    bool write_field = true;
    std::vector<uint32_t> replies;

private:
    int32_t m_id;
};

// Thirty seconds ahead, so no exchange here runs into its deadline unless a test passes a shorter
// one.
const KxDeadline Later() { return KxDeadline(KxTimeout(30, KxTimeout::Seconds)); }

} // namespace

TEST(ClientExchange, IdRequestReply)
{
    KxSocketPair p;
    p.PeerWrites(Bytes({0, 0, 0, 42}));
    ScriptedMessage m(0x2003);
    EXPECT_TRUE(kavex::ipc::ExecuteClientExchange(&m, p.connection, Later(), 0));
    // 0x2003 goes out as 00002003, ahead of the single field the one pass writes.
    EXPECT_EQ(Hex(p.PeerReadsAll()), "000020030a0b0c01");
    EXPECT_EQ(m.replies, std::vector<uint32_t>{42});
}

TEST(ClientExchange, IdZeroSendsNoId)
{
    KxSocketPair p;
    p.PeerWrites(Bytes({0, 0, 0, 1}));
    ScriptedMessage m(0);
    EXPECT_TRUE(kavex::ipc::ExecuteClientExchange(&m, p.connection, Later(), 0));
    EXPECT_EQ(Hex(p.PeerReadsAll()), "0a0b0c01");
}

TEST(ClientExchange, EmptyRequestStillReadsTheReply)
{
    KxSocketPair p;
    p.PeerWrites(Bytes({0, 0, 0, 7}));
    ScriptedMessage m(0x2011);
    m.write_field = false;
    EXPECT_TRUE(kavex::ipc::ExecuteClientExchange(&m, p.connection, Later(), 0));
    EXPECT_EQ(Hex(p.PeerReadsAll()), "00002011");
    EXPECT_EQ(m.replies, std::vector<uint32_t>{7});
}

TEST(ClientExchange, IncompleteMessagesRunFurtherPassesWithoutTheId)
{
    KxSocketPair p;
    p.PeerWrites(Bytes({0, 0, 0, 1, 0, 0, 0, 2}));
    ScriptedMessage m(0x2010);
    m.passes_needed = 2;
    EXPECT_TRUE(kavex::ipc::ExecuteClientExchange(&m, p.connection, Later(), 0));
    // The id is sent once, before the first pass; the second pass adds only its own field, and
    // each pass consumes one of the two queued replies.
    EXPECT_EQ(Hex(p.PeerReadsAll()), "000020100a0b0c010a0b0c02");
    EXPECT_EQ(m.replies, (std::vector<uint32_t>{1, 2}));
}

TEST(ClientExchange, ProtocolErrors)
{
    {
        KxSocketPair p;
        ScriptedMessage m(0x2003);
        m.build_ok = false;
        EXPECT_FALSE(kavex::ipc::ExecuteClientExchange(&m, p.connection, Later(), 0));
        EXPECT_EQ(Hex(p.PeerReadsAll()), "00002003") << "nothing of the request is sent";
        EXPECT_TRUE(m.replies.empty());
    }
    {
        KxSocketPair p;
        p.PeerWrites(Bytes({0, 0, 0, 9}));
        ScriptedMessage m(0x2003);
        m.parse_ok = false;
        EXPECT_FALSE(kavex::ipc::ExecuteClientExchange(&m, p.connection, Later(), 5));
        EXPECT_FALSE(p.connection->GetEndUsing().IsInfinite()) << "the end of use is set after a protocol error too";
    }
}

TEST(ClientExchange, EndOfUseFollowsTheFreeTime)
{
    KxSocketPair p;
    p.PeerWrites(Bytes({0, 0, 0, 1}));
    ScriptedMessage m(0x2003);
    const kavex::base::KxTime before;
    EXPECT_TRUE(kavex::ipc::ExecuteClientExchange(&m, p.connection, Later(), 60));
    // The time is taken before the call, so the end of use must lie at least 60 seconds past it,
    // however long the exchange took.
    EXPECT_TRUE(p.connection->GetEndUsing() >= before + KxTimeout(60, KxTimeout::Seconds));
}

TEST(ClientExchange, TimeOutReadingTheReply)
{
    // No reply is queued, so the exchange waits for one until the deadline passes.
    KxSocketPair p;
    ScriptedMessage m(0x2003);
    // A deadline that has passed before an operation starts leaves it
    // unbounded, so this one is long enough to be still ahead when the
    // reply is awaited, even on a busy machine.
    EXPECT_THROW(kavex::ipc::ExecuteClientExchange(&m, p.connection, KxDeadline(KxTimeout(2, KxTimeout::Seconds)), 5),
                 kavex::base::KxTimedOut);
    EXPECT_TRUE(p.connection->GetEndUsing().IsInfinite()) << "left unchanged";
}

TEST(ClientExchange, NonClientMessageIsRefused)
{
    struct NotClient : kavex::ipc::KxProtocol {
        KxPDU* CreatePDU() override { return new kavex::ipc::KxDdpUnit; }
        bool IsComplete() const override { return true; }
        int32_t GetID() const override { return 1; }
    } m;
    KxSocketPair p;
    // Both a protocol that is not a client protocol and a null pointer are refused with a
    // parameter error.
    EXPECT_THROW(kavex::ipc::ExecuteClientExchange(&m, p.connection, Later(), 0), kavex::base::KxParameterError);
    EXPECT_THROW(kavex::ipc::ExecuteClientExchange(nullptr, p.connection, Later(), 0), kavex::base::KxParameterError);
}
