/*
 * Tests the DDP unit's wire format and its use of a transport. Fields added to a unit collect as
 * pending bytes, which Serialize exposes and Push or PostBuild send over the unit's transport. The
 * Get methods read fields directly from the connection. Integers travel big-endian, strings and
 * file contents as a 32-bit length followed by the bytes, and lists as a count followed by that
 * many strings. Reads that end early, and sizes announced above the wire limits, raise system
 * errors and leave the connection closed. Operations without a transport raise parameter errors
 * and keep the pending bytes.
 */
#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <boost/thread/thread.hpp>

#include "ipc/kx_ddp_unit.h"
#include "kx_socket_pair.h"
#include "kx_test_dir.h"
#include "utils/kx_exception.h"

using kavex::base::KxException;
using kavex::base::KxParameterError;
using kavex::base::KxSystemError;
using kavex::ipc::KxDdpUnit;

namespace {

// Serialize yields the bytes added but not yet sent, so the tests can inspect a unit without
// pushing it.
std::string Pending(const KxDdpUnit& unit) { return *unit.Serialize(); }

// Packs a value into four big-endian bytes; for example, 16777217 becomes 01 00 00 01.
std::string BigEndian32(uint32_t v)
{
    return Bytes({int(v >> 24), int((v >> 16) & 255), int((v >> 8) & 255), int(v & 255)});
}

// A unit bound to this end of the socket pair with a 30 second deadline, so its reads wait for the
// peer's bytes but not indefinitely.
struct UnitOnPair : KxSocketPair {
    UnitOnPair()
    {
        unit.SetTransport(connection);
        unit.SetDeadline(kavex::base::KxDeadline(kavex::base::KxTimeout(30, kavex::base::KxTimeout::Seconds)));
    }
    KxDdpUnit unit;
};

} // namespace

TEST(KxDdpUnit, FieldBytes)
{
    struct Case {
        const char* what;
        std::function<void(KxDdpUnit&)> add;
        std::string bytes;
    } cases[] = {
        {"int32 1", [](KxDdpUnit& u) { u.AddInt32(1); }, Bytes({0, 0, 0, 1})},
        {"int32 max", [](KxDdpUnit& u) { u.AddInt32(0xfffffffe); }, Bytes({0xff, 0xff, 0xff, 0xfe})},
        {"bool true", [](KxDdpUnit& u) { u.AddBool(true); }, Bytes({0, 0, 0, 1})},
        {"bool false", [](KxDdpUnit& u) { u.AddBool(false); }, Bytes({0, 0, 0, 0})},
        {"int64", [](KxDdpUnit& u) { u.AddInt64(0x0102030405060708ull); }, Bytes({1, 2, 3, 4, 5, 6, 7, 8})},
        {"string", [](KxDdpUnit& u) { u.AddString("abc"); }, Bytes({0, 0, 0, 3, 'a', 'b', 'c'})},
        {"empty string", [](KxDdpUnit& u) { u.AddString(""); }, Bytes({0, 0, 0, 0})},
        {"counted empty", [](KxDdpUnit& u) { u.AddString("xyz", 0); }, Bytes({0, 0, 0, 0})},
        {"bytes with zero", [](KxDdpUnit& u) { u.AddString(std::string("a\0b", 3)); },
         Bytes({0, 0, 0, 3, 'a', 0, 'b'})},
        {"empty list", [](KxDdpUnit& u) { u.AddVector({}); }, Bytes({0, 0, 0, 0})},
        {"list",
         [](KxDdpUnit& u) {
             // A list is its count followed by each entry as a length-prefixed string, so {"a",
             // ""} gives count 2, then length 1 and 'a', then length 0.
             u.AddVector({"a", ""});
         },
         Bytes({0, 0, 0, 2, 0, 0, 0, 1, 'a', 0, 0, 0, 0})},
        {"raw", [](KxDdpUnit& u) { u.AddBuffer("xy"); }, "xy"},
        {"raw counted", [](KxDdpUnit& u) { u.AddBuffer("xyz", 2); }, "xy"},
        {"sequence",
         [](KxDdpUnit& u) {
             // Opening and closing a data sequence adds no bytes of its own.
             u.BeginSequence(kavex::ipc::kDataSequence);
             u.EndSequence();
         },
         ""},
        {"in order",
         [](KxDdpUnit& u) {
             u.AddInt32(7);
             u.AddString("k");
             u.AddBool(true);
         },
         Bytes({0, 0, 0, 7, 0, 0, 0, 1, 'k', 0, 0, 0, 1})},
    };
    for (const Case& c : cases) {
        KxDdpUnit unit;
        c.add(unit);
        // Each case starts from a fresh unit, so the expected bytes are exactly what that one case
        // added.
        EXPECT_EQ(Hex(Pending(unit)), Hex(c.bytes)) << c.what;
    }
}

TEST(KxDdpUnit, NestedUnitIsCopied)
{
    KxDdpUnit inner;
    inner.AddInt32(5);
    KxDdpUnit outer;
    // AddUnit appends a copy of the inner unit's pending bytes: adding it twice doubles them, and
    // the inner unit keeps its own four bytes.
    outer.AddUnit(inner);
    outer.AddUnit(inner);
    EXPECT_EQ(Pending(outer), Bytes({0, 0, 0, 5, 0, 0, 0, 5}));
    EXPECT_EQ(Pending(inner), Bytes({0, 0, 0, 5}));
    // Clear drops every pending byte of the outer unit.
    outer.Clear();
    EXPECT_EQ(Pending(outer), "");
}

TEST(KxDdpUnit, Htonl64IsItsOwnInverse)
{
    const uint64_t v = 0x0102030405060708ull;
    // Swapping twice restores the value whatever the host byte order, so one function serves both
    // directions.
    EXPECT_EQ(kavex::ipc::htonl64(kavex::ipc::htonl64(v)), v);
}

TEST(KxDdpUnit, PushSendsPendingBytesOnce)
{
    UnitOnPair p;
    EXPECT_TRUE(p.unit.Push()) << "nothing pending";
    EXPECT_EQ(p.PeerReadsAll(), "");
    p.unit.AddInt32(0x2011);
    p.unit.AddString("ab");
    // PostBuild sends the pending bytes, and afterwards none remain, so they are not sent a second
    // time.
    EXPECT_TRUE(p.unit.PostBuild());
    EXPECT_EQ(p.PeerReads(10), Bytes({0, 0, 0x20, 0x11, 0, 0, 0, 2, 'a', 'b'}));
    EXPECT_EQ(Pending(p.unit), "");
}

TEST(KxDdpUnit, ReadsHandWrittenFields)
{
    UnitOnPair p;
    // The peer writes every field back to back; each Get consumes exactly its own field, so they
    // come back in order.
    p.PeerWrites(Bytes({0, 0, 0, 2}) + Bytes({0xff, 0xff, 0xff, 0xff}) + Bytes({1, 2, 3, 4, 5, 6, 7, 8}) +
                 Bytes({0, 0, 0, 3, 'a', 'b', 'c'}) + Bytes({0, 0, 0, 0}) +
                 Bytes({0, 0, 0, 2, 0, 0, 0, 1, 'x', 0, 0, 0, 0}) + "raw" + "str");
    EXPECT_TRUE(p.unit.GetBool()) << "any non-zero value is true";
    EXPECT_EQ(p.unit.GetInt32(), 0xffffffffu);
    EXPECT_EQ(p.unit.GetInt64(), 0x0102030405060708ull);
    EXPECT_EQ(p.unit.GetString(), "abc");
    EXPECT_EQ(p.unit.GetString(), "");
    std::vector<std::string> list{"old"};
    // GetVector replaces the list's contents rather than appending, so "old" is gone afterwards.
    p.unit.GetVector(list);
    EXPECT_EQ(list, (std::vector<std::string>{"x", ""}));
    char raw[3];
    // The pointer form reads exactly the count asked for. The string form reads as many bytes as
    // the string already holds, so an empty string reads nothing and still succeeds.
    EXPECT_TRUE(p.unit.GetBuffer(raw, 3));
    EXPECT_EQ(std::string(raw, 3), "raw");
    std::string sized(3, '?');
    EXPECT_TRUE(p.unit.GetBuffer(sized));
    EXPECT_EQ(sized, "str");
    std::string none;
    EXPECT_TRUE(p.unit.GetBuffer(none));
    EXPECT_EQ(none, "");
}

TEST(KxDdpUnit, LargeStringArrivesInChunks)
{
    UnitOnPair p;
    // Three times 64 KiB plus 17 bytes. The peer writes on its own thread so that the unit can
    // drain the stream while it is still being written.
    const std::string big(3 * 64 * 1024 + 17, 'q');
    boost::thread writer([&] { p.PeerWrites(BigEndian32(big.size()) + big); });
    EXPECT_EQ(p.unit.GetString(), big);
    writer.join();
}

TEST(KxDdpUnit, TruncatedFieldsFailAsEndOfStream)
{
    struct Case {
        const char* what;
        std::string bytes;
        std::function<void(KxDdpUnit&)> read;
    } cases[] = {
        {"int32", Bytes({0, 0}), [](KxDdpUnit& u) { u.GetInt32(); }},
        {"int64", Bytes({0, 0, 0, 0, 0}), [](KxDdpUnit& u) { u.GetInt64(); }},
        {"string length", Bytes({0, 0, 0}), [](KxDdpUnit& u) { u.GetString(); }},
        {"string body", Bytes({0, 0, 0, 5, 'a', 'b'}), [](KxDdpUnit& u) { u.GetString(); }},
        {"announced large, sent little", Bytes({0, 0x80, 0, 0, 'a'}), [](KxDdpUnit& u) { u.GetString(); }},
        {"list entries", Bytes({0, 0, 0, 3, 0, 0, 0, 1, 'a'}),
         [](KxDdpUnit& u) {
             std::vector<std::string> v;
             u.GetVector(v);
         }},
        {"raw", "ab",
         [](KxDdpUnit& u) {
             std::string s(4, ' ');
             u.GetBuffer(s);
         }},
    };
    // Each case gives the peer too few bytes and then closes it, so the read meets the end of the
    // stream partway through its field.
    for (const Case& c : cases) {
        UnitOnPair p;
        p.PeerWrites(c.bytes);
        p.ClosePeer();
        try {
            c.read(p.unit);
            ADD_FAILURE() << c.what << ": no exception";
        } catch (const KxSystemError& e) {
            // Every truncation reports error code 2, whichever field it cut.
            EXPECT_EQ(e.ErrorCode(), 2) << c.what;
        }
        // The unit also closes the connection whose field it could not finish reading.
        EXPECT_FALSE(p.connection->IsConnected()) << c.what;
    }
}

TEST(KxDdpUnit, AnnouncementsBeyondTheBoundCloseTheConnection)
{
    struct Case {
        const char* what;
        std::string bytes;
        std::function<void(KxDdpUnit&)> read;
        const char* text;
    } cases[] = {
        {"string", BigEndian32(0xffffffffu), [](KxDdpUnit& u) { u.GetString(); },
         "DdpUnit::GetString: announced size 4294967295 exceeds the limit of 16777216: [90] "},
        {"string just over", BigEndian32(kavex::ipc::kMaxWireStringLength + 1), [](KxDdpUnit& u) { u.GetString(); },
         "DdpUnit::GetString: announced size 16777217 exceeds the limit of 16777216: [90] "},
        {"list", BigEndian32(kavex::ipc::kMaxWireListCount + 1),
         [](KxDdpUnit& u) {
             std::vector<std::string> v;
             u.GetVector(v);
         },
         "DdpUnit::GetVector: announced size 65537 exceeds the limit of 65536: [90] "},
    };
    // Only the announced size is written, so the unit must refuse the size field itself, without
    // waiting for a body.
    for (const Case& c : cases) {
        UnitOnPair p;
        p.PeerWrites(c.bytes);
        try {
            c.read(p.unit);
            ADD_FAILURE() << c.what << ": no exception";
        } catch (const KxSystemError& e) {
            // The size is reported as EMSGSIZE, with a text that names the announced size and the
            // limit.
            EXPECT_EQ(e.ErrorCode(), EMSGSIZE) << c.what;
            EXPECT_EQ(std::string(e.what()).rfind(c.text, 0), 0u) << e.what();
        }
        EXPECT_EQ(p.connection->GetFileHandle(), -1) << c.what << ": the connection is closed";
    }
}

TEST(KxDdpUnit, ListAtTheBoundIsRead)
{
    UnitOnPair p;
    // Exactly kMaxWireListCount empty entries: a count at the bound is accepted, and only one more
    // is refused.
    std::string bytes = BigEndian32(kavex::ipc::kMaxWireListCount);
    for (uint32_t i = 0; i < kavex::ipc::kMaxWireListCount; ++i)
        bytes += Bytes({0, 0, 0, 0});
    // The 4 bytes per entry add up to a long stream, so a thread writes it while GetVector reads.
    boost::thread writer([&] { p.PeerWrites(bytes); });
    std::vector<std::string> v;
    p.unit.GetVector(v);
    writer.join();
    EXPECT_EQ(v.size(), kavex::ipc::kMaxWireListCount);
}

TEST(KxDdpUnit, OperationsWithoutTransport)
{
    struct Case {
        std::function<void(KxDdpUnit&)> op;
        const char* text;
    } cases[] = {
        {[](KxDdpUnit& u) { u.Push(); }, "DdpUnit::Push: the 'connection' parameter contains invalid value 'null'"},
        {[](KxDdpUnit& u) { u.GetInt32(); },
         "DdpUnit::GetInt32: the 'connection' parameter contains invalid value 'null'"},
        {[](KxDdpUnit& u) { u.GetBool(); },
         "DdpUnit::GetInt32: the 'connection' parameter contains invalid value 'null'"},
        {[](KxDdpUnit& u) { u.GetInt64(); },
         "DdpUnit::GetInt64: the 'connection' parameter contains invalid value 'null'"},
        {[](KxDdpUnit& u) { u.GetString(); },
         "DdpUnit::GetString: the 'connection' parameter contains invalid value 'null'"},
        {[](KxDdpUnit& u) {
             std::vector<std::string> v;
             u.GetVector(v);
         },
         "DdpUnit::GetVector: the 'connection' parameter contains invalid value 'null'"},
        {[](KxDdpUnit& u) { u.GetBuffer(nullptr, 5); },
         "DdpUnit::GetBuffer(5): the 'buffer' parameter contains invalid value 'null'"},
        {[](KxDdpUnit& u) {
             char c[2];
             u.GetBuffer(c, 2);
         },
         "DdpUnit::GetBuffer(2): the 'connection' parameter contains invalid value 'null'"},
        {[](KxDdpUnit& u) {
             std::string s(3, ' ');
             u.GetBuffer(s);
         },
         "DdpUnit::GetBuffer(3): the 'connection' parameter contains invalid value 'null'"},
    };
    // Each case starts from a unit with one pending int32, to show that the failed operation
    // leaves it in place.
    for (const Case& c : cases) {
        KxDdpUnit unit;
        unit.AddInt32(1);
        try {
            c.op(unit);
            ADD_FAILURE() << c.text << ": no exception";
        } catch (const KxParameterError& e) {
            // The text names the method that made the check. GetBool's failure names GetInt32,
            // GetBuffer's includes the requested count, and a null buffer is reported ahead of the
            // missing connection.
            EXPECT_STREQ(e.what(), c.text);
        }
        EXPECT_EQ(Pending(unit), Bytes({0, 0, 0, 1})) << "nothing was lost";
    }
    KxDdpUnit unit;
    // Without a transport, the local address reads as "*" and the transport pointer is empty.
    EXPECT_EQ(unit.GetLocalAddressAsString(), "*");
    EXPECT_FALSE(unit.GetTransport());
}

TEST(KxDdpUnit, FilesSentAndLocal)
{
    KxTestDir dir;
    const std::string path = dir.write("payload", "file-content");
    UnitOnPair p;
    p.unit.AddInt32(9);
    // AddFile sends straight away: first the pending int32, then the path as a string, then the
    // content length and the content.
    EXPECT_TRUE(p.unit.AddFile(path, false));
    EXPECT_EQ(p.PeerReads(4 + 4 + path.size() + 4 + 12),
              Bytes({0, 0, 0, 9}) + BigEndian32(path.size()) + path + Bytes({0, 0, 0, 12}) + "file-content");
    // AddStringFromFile sends the content alone, as one length-prefixed string of 12 bytes, 16
    // bytes with its length.
    EXPECT_TRUE(p.unit.AddStringFromFile(path));
    EXPECT_EQ(p.PeerReads(16), Bytes({0, 0, 0, 12}) + "file-content");
    // Offset 5 and count 7 take "content" out of "file-content"; asking for 8 runs past the end of
    // the 12-byte file and returns false with nothing sent.
    EXPECT_TRUE(p.unit.AddBufferFromFile(path, 5, 7));
    EXPECT_EQ(p.PeerReads(7), "content");
    EXPECT_FALSE(p.unit.AddBufferFromFile(path, 5, 8)) << "beyond the end of the file";
    EXPECT_EQ(p.PeerReadsAll(), "");

    KxDdpUnit local;
    // With the local flag, a missing file is no error: the path and a zero length stay pending in
    // the unit.
    EXPECT_TRUE(local.AddFile(dir.file("missing"), true));
    EXPECT_EQ(Pending(local), BigEndian32(dir.file("missing").size()) + dir.file("missing") + Bytes({0, 0, 0, 0}));
    try {
        // Sending a missing file throws ENOENT, with the path in the message.
        p.unit.AddFile(dir.file("missing"), false);
        FAIL() << "no exception";
    } catch (const KxSystemError& e) {
        EXPECT_EQ(e.ErrorCode(), ENOENT);
        EXPECT_EQ(std::string(e.what()).rfind("AddFile(" + dir.file("missing") + "): [2] ", 0), 0u);
    }
    try {
        p.unit.AddStringFromFile(dir.file("missing"));
        FAIL() << "no exception";
    } catch (const KxSystemError& e) {
        EXPECT_EQ(std::string(e.what()).rfind("AddStringFromFile(" + dir.file("missing") + "): [2] ", 0), 0u);
    }
}

TEST(KxDdpUnit, FilesTooLargeForTheSizeFieldAreRefused)
{
    KxTestDir dir;
    const std::string path = dir.file("huge");
    {
        // Creates an empty file for truncate to extend.
        std::ofstream touch(path.c_str());
    }
    // Sparse: 4 GiB and one byte without using the disk.
    ASSERT_EQ(truncate(path.c_str(), 0x100000001LL), 0);
    UnitOnPair p;
    try {
        p.unit.AddFile(path, false);
        FAIL() << "no exception";
    } catch (const KxException& e) {
        // The size does not fit the 32-bit length field, so the failure comes from AddInt32 before
        // any byte is written.
        EXPECT_STREQ(e.what(), "AddFile: AddInt32");
    }
    try {
        p.unit.AddStringFromFile(path);
        FAIL() << "no exception";
    } catch (const KxException& e) {
        EXPECT_STREQ(e.what(), "AddStringFromFile: AddInt32");
    }
    EXPECT_EQ(p.PeerReadsAll(), "") << "no wrapped size went out";
    // A range that starts near the largest 64-bit offset is refused with false rather than an
    // exception.
    EXPECT_FALSE(p.unit.AddBufferFromFile(path, 0xffffffffffffff00ull, 0x1000)) << "a range past any offset";
}

TEST(KxDdpUnit, FileThatShrinksWhileSentIsReportedNotFatal)
{
    KxTestDir dir;
    // 8 MiB, far more than the sender can push out before the reader truncates the file.
    const size_t size = 8 * 1024 * 1024;
    const std::string path = dir.write("big", std::string(size, 'f'));
    UnitOnPair p;
    // Once the first byte of content has arrived the reader empties the file
    // and only then drains the socket: the sender has got no further than the
    // socket buffer holds and must now read parts of the file that are gone.
    boost::thread reader([&] {
        p.PeerReads(4 + path.size() + 4 + 1);
        truncate(path.c_str(), 0);
        char buf[65536];
        while (read(p.peer, buf, sizeof buf) > 0) {
        }
    });
    try {
        p.unit.AddFile(path, false);
        ADD_FAILURE() << "no exception";
    } catch (const KxException& e) {
        // The vanished content surfaces as a SendFile failure inside AddFile.
        EXPECT_STREQ(e.what(), "AddFile: SendFile");
    }
    // The unit leaves the connection disconnected after a partial file, so nothing more is sent on
    // it.
    EXPECT_FALSE(p.connection->IsConnected()) << "the peer got part of a file: the stream is spoilt";
    p.connection->Close();
    reader.join();
}
