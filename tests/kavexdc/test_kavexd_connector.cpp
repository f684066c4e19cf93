#include <gtest/gtest.h>

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include <boost/asio/buffer.hpp>
#include <boost/asio/io_service.hpp>

#include "alloc_probe.h"
#include "eicar.h"
#include "kavexdc/kavexd_connector.h"
#include "kavexdc/kavexd_log.h"
#include "kavexdc/networkd_error.h"
#include "kavexdc/parser/entry.h"
#include "standin_daemon.h"

namespace {

// Expected request bytes, written out independently of the client's encoder.
struct wire_t {
    // The expected request, built up word by word and string by string.
    std::string bytes;
    // Appends v as four bytes, most significant first, so 0x84A00000 becomes 84 a0 00 00.
    wire_t& word(uint32_t v) {
        const unsigned char b[4] = {static_cast<unsigned char>(v >> 24), static_cast<unsigned char>(v >> 16),
                                    static_cast<unsigned char>(v >> 8), static_cast<unsigned char>(v)};
        bytes.append(reinterpret_cast<const char*>(b), 4);
        return *this;
    }
    // A string is its length as a word followed by its raw bytes with no terminator, so an empty
    // string is a single zero word.
    wire_t& str(const std::string& s) {
        word(static_cast<uint32_t>(s.size()));
        bytes += s;
        return *this;
    }
};

// Two hex digits per byte, with a leading zero below 16, so that a byte mismatch is readable in
// the failure message.
std::string hex(const std::string& s) {
    std::ostringstream o;
    for (unsigned char c : s)
        o << std::hex << (c < 16 ? "0" : "") << int(c) << ' ';
    return o.str();
}

using kavex_test::eicar;

// The clean code as the test prints it, the one value ok() accepts.
const char* const clean_code_text = "0x100000";

class Connector : public testing::Test {
protected:
    temp_dir_t dir;
    boost::asio::io_service io;
    kavexd_settings_t settings;

    // Only warnings and errors reach the log, and that is what the tests that capture stderr
    // search for.
    void SetUp() override { current_logger().verbosity(log_t::warning); }

    std::unique_ptr<standin_daemon_t> daemon(const std::vector<std::string>& test_lines = {}) {
        std::unique_ptr<standin_daemon_t> d(new standin_daemon_t(dir.path(), test_lines));
        const int status = d->start();
        EXPECT_EQ(0, status) << d->start_output();
        return d;
    }
};

} // namespace

TEST_F(Connector, RequestBytesAsTheDaemonReceivesThem) {
    auto d = daemon();
    // The sample holds a zero byte, so its content must be sent by length and not as a C string.
    const std::string file = dir.write("sample.bin", std::string("abc\0def", 7));
    const std::string empty = dir.write("empty.bin", "");
    struct row_t {
        const char* name;
        std::function<void(kavexd_settings_t&)> configure;
        std::function<void(kavexd_connector_t&)> request;
        std::string expected;
    };
    // Every scan request begins with six words: request 1, options, flags, the word 6, a zero and
    // the time-out; the path and then a content string or zero word follow.
    const auto scan_head = [](uint32_t options, uint32_t flags, uint32_t timeout) {
        return wire_t().word(1).word(options).word(flags).word(6).word(0).word(timeout);
    };
    // Each row pairs a request and its settings with the exact bytes expected; the values are
    // fixed here rather than taken from the client's encoder.
    const std::vector<row_t> rows = {
        {"scan_file, default settings", [](kavexd_settings_t&) {}, [&](kavexd_connector_t& c) { c.scan_file(file); },
         scan_head(0x8000000B, 0x84A00000, 0).str(file).word(0).bytes},
        {"scan_file, both switches clear, long time-out",
         [](kavexd_settings_t& s) {
             s.scan_switch_1 = false;
             s.scan_switch_2 = false;
             // file_timeout holds more than 32 bits, but the expected time-out word is 7, its low
             // 32 bits. Clearing both switches, or only the second, changes the whole flags word
             // that is compared.
             s.file_timeout = 0x100000007ull;
         },
         [&](kavexd_connector_t& c) { c.scan_file(file); },
         scan_head(0x8000000B, 0x85400000, 7).str(file).word(0).bytes},
        {"scan_file, only the first switch", [](kavexd_settings_t& s) { s.scan_switch_2 = false; },
         [&](kavexd_connector_t& c) { c.scan_file(file); },
         scan_head(0x8000000B, 0x85200000, 0).str(file).word(0).bytes},
        {"cure_file sends the content", [](kavexd_settings_t& s) { s.file_timeout = 60; },
         [&](kavexd_connector_t& c) { c.cure_file(file); },
         scan_head(0x8000004B, 0x84A00000, 60).str(file).str(std::string("abc\0def", 7)).bytes},
        {"cure_file of an empty file", [](kavexd_settings_t&) {}, [&](kavexd_connector_t& c) { c.cure_file(empty); },
         scan_head(0x8000004B, 0x84A00000, 0).str(empty).word(0).bytes},
        {"scan_buffer", [](kavexd_settings_t&) {},
         [&](kavexd_connector_t& c) { c.scan_buffer(boost::asio::buffer("xyz", 3)); },
         scan_head(0x8000000B, 0x84A00000, 0).str("buffer").str("xyz").bytes},
        {"version", [](kavexd_settings_t&) {}, [](kavexd_connector_t& c) { c.version(); }, wire_t().word(2).bytes},
        {"virus records", [](kavexd_settings_t&) {}, [](kavexd_connector_t& c) { c.get_virus_records_number(); },
         wire_t().word(3).bytes},
        {"identity", [](kavexd_settings_t&) {}, [](kavexd_connector_t& c) { c.idstring(); }, wire_t().word(4).bytes},
        {"boot record", [](kavexd_settings_t&) {}, [&](kavexd_connector_t& c) { c.scan_boot(file, false); },
         wire_t().word(11).word(0x80000008).word(0x80000000).word(2).word(0).str(file).bytes},
        {"boot record with cure", [](kavexd_settings_t&) {}, [&](kavexd_connector_t& c) { c.scan_boot(file, true); },
         wire_t().word(11).word(0x80000048).word(0x80000000).word(2).word(0).str(file).bytes},
    };
    // For each row the record is cleared, and the connector lives only inside the inner scope, so
    // its connection is closed before the row's bytes are compared.
    for (const row_t& row : rows) {
        d->forget();
        // Fresh settings per row keep one row's configure changes from leaking into the next.
        kavexd_settings_t s;
        row.configure(s);
        {
            kavexd_connector_t c(io, d->socket(), s);
            row.request(c);
        }
        EXPECT_EQ(hex(row.expected), hex(d->recorded())) << row.name;
    }
}

TEST_F(Connector, ThreatKindsAsReported) {
    auto d = daemon();
    struct row_t {
        std::string content;
        std::string phrase;
        std::string virus;
    } rows[] = {
        {"head " + eicar() + " tail", " infected with ", "EICAR Test File (NOT a Virus!)"},
        {"KAVEX-TEST-INFECTED", " infected with ", "Test.Kavex.Virus"},
        {"KAVEX-TEST-PROBABLY", " probably infected with ", "Test.Kavex.Suspect"},
        {"KAVEX-TEST-MODIFICATION", " infected with modification of ", "Test.Kavex.Virus"},
        {"KAVEX-TEST-ADWARE", " contains an advertising software ", "Test.Kavex.Adware"},
        {"KAVEX-TEST-DIALER", " contains a dialer program ", "Test.Kavex.Dialer"},
        {"KAVEX-TEST-JOKE", " contains a joke (hoax) program ", "Test.Kavex.Joke"},
        {"KAVEX-TEST-RISKWARE", " contains a potentially dangerous software ", "Test.Kavex.Riskware"},
        {"KAVEX-TEST-HACKTOOL", " contains an intrusion tool ", "Test.Kavex.Hacktool"},
        // A marker across the daemon's read boundary is still found.
        {std::string(256 * 1024 - 5, 'x') + "KAVEX-TEST-JOKE", " contains a joke (hoax) program ", "Test.Kavex.Joke"},
    };
    kavexd_connector_t c(io, d->socket(), settings);
    int i = 0;
    for (const row_t& row : rows) {
        // A new file per row, numbered by i, so earlier contents stay as they were.
        const std::string path = dir.write("threat" + std::to_string(i++), row.content);
        const daemon_result_t r = c.scan_file(path);
        EXPECT_FALSE(r.ok()) << row.virus;
        EXPECT_FALSE(r.error());
        // With no error and ok() false, the code must carry the 0x100000 bit plus some other bit.
        EXPECT_EQ(0x100000u, r.code() & 0x100000u);
        EXPECT_EQ(std::vector<std::string>{path + row.phrase + row.virus}, r.report());
        EXPECT_EQ(std::vector<std::string>{row.virus}, r.viruses());
        EXPECT_TRUE(r.cured_buffer().empty());
    }
}

TEST_F(Connector, CleanFileArchiveAndUnreadablePaths) {
    auto d = daemon();
    kavexd_connector_t c(io, d->socket(), settings);

    const std::string clean = dir.write("clean.txt", "nothing to see");
    daemon_result_t r = c.scan_file(clean);
    EXPECT_TRUE(r.ok());
    // Prints the code as hex with 0x so it compares with clean_code_text.
    EXPECT_EQ(clean_code_text, [&] {
        std::ostringstream o;
        o << "0x" << std::hex << r.code();
        return o.str();
    }());
    EXPECT_EQ(std::vector<std::string>{clean + " - Ok"}, r.report());
    EXPECT_TRUE(r.viruses().empty());

    // The archive marker with an infected marker gives a nested report, with one '>' per level
    // before the path and a clean member listed as " - Ok".
    const std::string archive = dir.write("a.zip", "KAVEX-TEST-ARCHIVE KAVEX-TEST-INFECTED");
    r = c.scan_file(archive);
    EXPECT_FALSE(r.ok());
    EXPECT_EQ((std::vector<std::string>{archive + " - archive ZIP", ">" + archive + "/inner.zip - archive ZIP",
                                        ">>" + archive + "/inner.zip/member.exe infected with Test.Kavex.Virus",
                                        ">" + archive + "/notes.txt - Ok"}),
              r.report());

    const std::string missing = dir.path() + "/missing";
    // A missing file is not a transport failure: the daemon reports it as a line with the strerror
    // text, and error() stays empty.
    r = c.scan_file(missing);
    EXPECT_FALSE(r.ok());
    EXPECT_FALSE(r.error());
    EXPECT_EQ(std::vector<std::string>{missing + " - cannot open file with error: " + std::strerror(ENOENT)},
              r.report());

    if (geteuid() != 0) {
        // Permissions do not stop root, so these only show as another user.
        const std::string locked = dir.write("locked", "x");
        // Mode 0 makes opening the file fail with EACCES, while a mode-0 directory is reported as
        // an aborted scan.
        chmod(locked.c_str(), 0);
        r = c.scan_file(locked);
        EXPECT_EQ(std::vector<std::string>{locked + " - cannot open file with error: " + std::strerror(EACCES)},
                  r.report());
        const std::string closed_dir = dir.path() + "/closed";
        mkdir(closed_dir.c_str(), 0);
        r = c.scan_file(closed_dir);
        EXPECT_EQ(std::vector<std::string>{closed_dir + " - scanning of this object is aborted (Permission denied)"},
                  r.report());
    }
}

// Any run of trailing CR, LF and NUL bytes is stripped in any order: "/p - Ok\r\n\0" loses all
// three. The same bytes earlier in the string stay, and an empty string stays empty.
TEST(TrimLineEnd, RemovesOnlyTrailingLineEnds) {
    struct {
        std::string in, out;
    } rows[] = {
        {std::string("/p - Ok\r\n\0", 10), "/p - Ok"},
        {std::string("\r\n\0\n", 4), ""},
        {"a\rb\nc", "a\rb\nc"},
        {std::string("x\0y\0", 4), std::string("x\0y", 3)},
        {"", ""},
    };
    for (auto& r : rows) {
        std::string s = r.in;
        trim_line_end(s);
        EXPECT_EQ(r.out, s) << hex(r.in);
    }
}

TEST_F(Connector, ListsAreTrimmedIdentityIsNot) {
    auto d = daemon({"LineJunk = yes"});
    kavexd_connector_t c(io, d->socket(), settings);
    const std::string path = dir.write("eicar.com", eicar());
    const daemon_result_t r = c.scan_file(path);
    EXPECT_EQ(std::vector<std::string>{path + " infected with EICAR Test File (NOT a Virus!)"}, r.report());
    EXPECT_EQ(std::vector<std::string>{"EICAR Test File (NOT a Virus!)"}, r.viruses());
    EXPECT_EQ(std::string("Kavex scanning daemon (stand-in) 8.0\r\n\0", 39), c.idstring());
}

TEST_F(Connector, VersionRecordsAndIdentity) {
    auto d = daemon();
    kavexd_connector_t c(io, d->socket(), settings);
    EXPECT_EQ(800u, c.version());
    EXPECT_EQ(251234u, c.get_virus_records_number());
    EXPECT_EQ("Kavex scanning daemon (stand-in) 8.0", c.idstring());
}

TEST_F(Connector, CureReturnsContentWithoutMarkerAndLeavesFile) {
    auto d = daemon();
    kavexd_connector_t c(io, d->socket(), settings);
    // The content has a zero byte before the marker, so the cured content must be handled by
    // length, not as a C string.
    const std::string content = std::string("head\0", 5) + "KAVEX-TEST-INFECTED tail";
    const std::string path = dir.write("sick.bin", content);
    const daemon_result_t r = c.cure_file(path);
    EXPECT_FALSE(r.ok());
    EXPECT_EQ(0x100u, r.code() & 0x100u);
    // The cured content is the input with the marker cut out, "head\0 tail", 10 bytes; the file on
    // disk keeps its content, and the code has the 0x100 bit.
    EXPECT_EQ(std::string("head\0 tail", 10), r.cured_buffer());
    EXPECT_EQ((std::vector<std::string>{path + " infected with Test.Kavex.Virus", path + " - cured!"}), r.report());
    std::ifstream in(path, std::ios::binary);
    EXPECT_EQ(content, std::string(std::istreambuf_iterator<char>(in), {}));

    // A plain buffer scan asks for no cure and gets no content back.
    const daemon_result_t b = c.scan_buffer(boost::asio::buffer(content));
    // A buffer scan is named "buffer" both in path() and at the start of its report line.
    EXPECT_EQ("buffer", b.path());
    EXPECT_FALSE(b.ok());
    EXPECT_EQ(std::vector<std::string>{"buffer infected with Test.Kavex.Virus"}, b.report());
    EXPECT_TRUE(b.cured_buffer().empty());
}

// An open file is sent as its descriptor reads it, whatever is put at its
// path since it was opened; what is not a regular file is not read.
TEST_F(Connector, CureOfAnOpenFileSendsWhatItsDescriptorReads) {
    auto d = daemon();
    kavexd_connector_t c(io, d->socket(), settings);
    const std::string path = dir.write("doc.bin", "old KAVEX-TEST-INFECTED old");
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_LE(0, fd);
    const std::string other = dir.write("other.bin", "new KAVEX-TEST-INFECTED new");
    ASSERT_EQ(0, ::rename(other.c_str(), path.c_str()));
    // The descriptor still reads the old file after the rename, and the result shows "old  old"
    // (the marker removed) under the given path, not the replacement's content.
    const daemon_result_t r = c.cure_file(path, fd);
    ::close(fd);
    EXPECT_EQ(path, r.path());
    EXPECT_EQ("old  old", r.cured_buffer());

    const int dir_fd = ::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_LE(0, dir_fd);
    try {
        // A directory descriptor cannot be read as content: cure_file throws a system_error naming
        // the path with the EINVAL text.
        c.cure_file(dir.path(), dir_fd);
        ADD_FAILURE() << "no exception";
    } catch (const boost::system::system_error& e) {
        EXPECT_EQ(std::string("cannot read ") + dir.path() + ": " + std::strerror(EINVAL), e.what());
    }
    ::close(dir_fd);
    // The connector still answers after the failed read.
    EXPECT_EQ(800u, c.version());
}

TEST_F(Connector, CuredContentReadOnlyWhenContentWasSent) {
    // The daemon sets the cure bits whatever it is asked; the client must read
    // the extra field exactly when it sent content, or the stream falls out of step.
    auto d = daemon({"ForceCode = 0x180100"});
    kavexd_connector_t c(io, d->socket(), settings);
    const std::string clean = dir.write("clean", "plain");
    // scan_file sends no content, so even with the cure bits forced no cured field is read, and
    // the following version reply comes in step.
    daemon_result_t r = c.scan_file(clean);
    EXPECT_EQ(0x180100u, r.code());
    EXPECT_TRUE(r.cured_buffer().empty());
    EXPECT_EQ(800u, c.version());

    const std::string empty = dir.write("empty", "");
    // An empty file sends zero-length content and gets a zero-length cured field back, not an
    // error.
    r = c.cure_file(empty);
    EXPECT_FALSE(r.error());
    EXPECT_EQ(0x180100u, r.code());
    EXPECT_EQ("", r.cured_buffer());
    EXPECT_EQ(800u, c.version());

    const std::string marked = dir.write("marked", "aKAVEX-TEST-JOKEb");
    r = c.cure_file(marked);
    // The joke marker is cut out of "aKAVEX-TEST-JOKEb", leaving "ab".
    EXPECT_EQ("ab", r.cured_buffer());
    EXPECT_EQ(800u, c.version());
}

TEST_F(Connector, CureOfMissingFileFailsBeforeConnecting) {
    // No daemon at all: a connection attempt would fail with code 100 instead.
    kavexd_connector_t c(io, dir.path() + "/no.sock", settings);
    const std::string missing = dir.path() + "/gone.exe";
    try {
        c.cure_file(missing);
        FAIL() << "no exception";
    } catch (const boost::system::system_error& e) {
        EXPECT_EQ(std::string("cannot open ") + missing + ": " + std::strerror(ENOENT), e.what());
        EXPECT_EQ(ENOENT, e.code().value());
    }
}

// With no daemon, each request kind throws networkd_cannot_connect with a fixed message and logs
// the socket path with the system's connect error; once a daemon starts, the same connector
// connects on its next request.
TEST_F(Connector, MissingSocketLogsAndConnectsAgainNextTime) {
    const std::string socket = dir.path() + "/daemon.sock";
    kavexd_connector_t c(io, socket, settings);
    const std::string file = dir.write("f", "clean");
    // The expected reason is the text Boost gives a system_error for ENOENT with the "connect"
    // prefix.
    const std::string reason =
        boost::system::system_error(boost::system::error_code(ENOENT, boost::system::system_category()), "connect")
            .what();

    const std::vector<std::pair<const char*, std::function<void()>>> requests = {
        {"scan_file", [&] { c.scan_file(file); }},          {"version", [&] { c.version(); }},
        {"records", [&] { c.get_virus_records_number(); }}, {"idstring", [&] { c.idstring(); }},
        {"scan_boot", [&] { c.scan_boot(file, false); }},
    };
    for (const auto& request : requests) {
        // stderr is captured per request so that each request's log line is checked on its own.
        testing::internal::CaptureStderr();
        try {
            request.second();
            ADD_FAILURE() << request.first << ": no exception";
        } catch (const boost::system::system_error& e) {
            EXPECT_EQ(make_error_code(networkd_cannot_connect), e.code()) << request.first;
            EXPECT_STREQ("can't connect to kavexd", e.what());
        }
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_NE(std::string::npos, err.find("] Error: kavexd connection error: " + socket + ": " + reason + "\n"))
            << request.first << ": " << err;
    }

    auto d = daemon();
    EXPECT_TRUE(c.scan_file(file).ok());
}

TEST_F(Connector, SocketPathTooLongIsCannotConnect) {
    // The socket path is over 200 characters, longer than a Unix socket address holds; it fails as
    // cannot-connect, and the log still names the path.
    kavexd_connector_t c(io, "/tmp/" + std::string(200, 'x'), settings);
    testing::internal::CaptureStderr();
    try {
        c.version();
        ADD_FAILURE() << "no exception";
    } catch (const boost::system::system_error& e) {
        EXPECT_EQ(make_error_code(networkd_cannot_connect), e.code());
    }
    EXPECT_NE(std::string::npos, testing::internal::GetCapturedStderr().find("kavexd connection error: /tmp/xxx"));
}

TEST_F(Connector, HangUpMidReplyFailsThatRequestOnly) {
    const std::string file = dir.write("f", "KAVEX-TEST-INFECTED");
    struct row_t {
        const char* name;
        std::function<void(kavexd_connector_t&)> broken;
        std::string log; // what the warning line must hold
        std::function<void(kavexd_connector_t&)> next;
    };
    // On a cut reply, scan_file returns an error result with the path but no code or lists and
    // logs the file; version and idstring return 0 and empty; records and boot scans throw. Each
    // next request must then succeed.
    const std::vector<row_t> rows = {
        {"scan_file",
         [&](kavexd_connector_t& c) {
             const daemon_result_t r = c.scan_file(file);
             EXPECT_EQ(make_error_code(networkd_io_error), r.error());
             EXPECT_EQ(file, r.path());
             EXPECT_EQ(0u, r.code());
             EXPECT_TRUE(r.report().empty());
             EXPECT_TRUE(r.viruses().empty());
         },
         " on " + file + "\n", [&](kavexd_connector_t& c) { EXPECT_EQ(1u, c.scan_file(file).report().size()); }},
        {"version", [](kavexd_connector_t& c) { EXPECT_EQ(0u, c.version()); }, "",
         [](kavexd_connector_t& c) { EXPECT_EQ(800u, c.version()); }},
        {"idstring", [](kavexd_connector_t& c) { EXPECT_EQ("", c.idstring()); }, "",
         [](kavexd_connector_t& c) { EXPECT_EQ("Kavex scanning daemon (stand-in) 8.0", c.idstring()); }},
        {"records",
         [](kavexd_connector_t& c) { EXPECT_THROW(c.get_virus_records_number(), boost::system::system_error); }, "",
         [](kavexd_connector_t& c) { EXPECT_EQ(251234u, c.get_virus_records_number()); }},
        {"scan_boot",
         [&](kavexd_connector_t& c) { EXPECT_THROW(c.scan_boot(file, false), boost::system::system_error); }, "",
         [&](kavexd_connector_t& c) { EXPECT_EQ(file, c.scan_boot(file, false).path()); }},
    };
    for (const row_t& row : rows) {
        SCOPED_TRACE(row.name);
        // Only the first reply is cut; a connector that kept its broken
        // connection would fail the next request too.
        auto d = daemon({"CloseMidReply = 1"});
        kavexd_connector_t c(io, d->socket(), settings);
        testing::internal::CaptureStderr();
        row.broken(c);
        const std::string err = testing::internal::GetCapturedStderr();
        // Every kind logs an io-error; only the scan row also requires " on " and the file path.
        EXPECT_NE(std::string::npos, err.find("] Error: kavexd io-error: ")) << err;
        EXPECT_NE(std::string::npos, err.find(row.log)) << err;
        row.next(c);
        d.reset();
    }
}

TEST_F(Connector, AbsurdLengthsFailWithoutAllocating) {
    const std::string file = dir.write("f", "KAVEX-TEST-INFECTED");
    struct row_t {
        const char* absurd;
        const char* name;
        std::function<void(kavexd_connector_t&)> request;
    };
    const auto expect_io_result = [](const daemon_result_t& r) {
        EXPECT_EQ(make_error_code(networkd_io_error), r.error());
        EXPECT_TRUE(r.report().empty());
        EXPECT_TRUE(r.cured_buffer().empty());
    };
    const auto expect_io_throw = [](const std::function<void()>& f) {
        try {
            f();
            ADD_FAILURE() << "no exception";
        } catch (const boost::system::system_error& e) {
            EXPECT_EQ(make_error_code(networkd_io_error), e.code()) << e.what();
        }
    };
    // Scans and cures give an error result, idstring gives an empty string, and records and boot
    // scans throw networkd_io_error.
    const std::vector<row_t> rows = {
        {"string", "scan_file, huge name", [&](kavexd_connector_t& c) { expect_io_result(c.scan_file(file)); }},
        {"list", "scan_file, huge list", [&](kavexd_connector_t& c) { expect_io_result(c.scan_file(file)); }},
        {"cured", "cure_file, huge content", [&](kavexd_connector_t& c) { expect_io_result(c.cure_file(file)); }},
        {"string", "idstring", [](kavexd_connector_t& c) { EXPECT_EQ("", c.idstring()); }},
        {"string", "records, huge name",
         [&](kavexd_connector_t& c) { expect_io_throw([&] { c.get_virus_records_number(); }); }},
        {"list", "records, huge count",
         [&](kavexd_connector_t& c) { expect_io_throw([&] { c.get_virus_records_number(); }); }},
        {"string", "scan_boot, huge line",
         [&](kavexd_connector_t& c) { expect_io_throw([&] { c.scan_boot(file, false); }); }},
        {"list", "scan_boot, huge list",
         [&](kavexd_connector_t& c) { expect_io_throw([&] { c.scan_boot(file, false); }); }},
    };
    for (const row_t& row : rows) {
        SCOPED_TRACE(row.name);
        auto d = daemon({std::string("Absurd = ") + row.absurd});
        kavexd_connector_t c(io, d->socket(), settings);
        testing::internal::CaptureStderr();
        // The probe records the largest allocation made from here on; under 2 MiB shows that the
        // announced length was not used to size a buffer.
        alloc_probe::arm();
        row.request(c);
        const size_t largest = alloc_probe::largest();
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_LT(largest, 2u * 1024 * 1024);
        EXPECT_NE(std::string::npos, err.find("kavexd io-error: kavexd announced")) << err;
        // The daemon keeps the connection open with the rest of its reply
        // unread; only a connector that closed it gets a sane answer now.
        EXPECT_EQ(800u, c.version());
        d.reset();
    }
}

TEST_F(Connector, BootRecordScan) {
    auto d = daemon();
    kavexd_connector_t c(io, d->socket(), settings);
    // The marker comes first and 1000 filler bytes follow, so the device file is larger than the
    // marker.
    const std::string dev = dir.write("sda", "KAVEX-TEST-INFECTED" + std::string(1000, 'x'));
    daemon_result_t r = c.scan_boot(dev, false);
    EXPECT_EQ(dev, r.path());
    EXPECT_FALSE(r.ok());
    EXPECT_EQ(std::vector<std::string>{dev + " infected with Test.Kavex.Virus"}, r.report());
    // Boot scans leave viruses empty; with cure they add a " - cured!" line but return no cured
    // content.
    EXPECT_TRUE(r.viruses().empty());
    r = c.scan_boot(dev, true);
    EXPECT_EQ((std::vector<std::string>{dev + " infected with Test.Kavex.Virus", dev + " - cured!"}), r.report());
    EXPECT_TRUE(r.cured_buffer().empty());
}

TEST_F(Connector, BootRecordWithUnexpectedFirstWordClosesTheConnection) {
    // BootFirstWord makes the first word of the boot reply unexpected, and the connector throws a
    // runtime_error with its own message.
    auto d = daemon({"BootFirstWord = 1"});
    kavexd_connector_t c(io, d->socket(), settings);
    const std::string dev = dir.write("sda", "clean");
    try {
        c.scan_boot(dev, false);
        ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ("invlaid protocol realization", e.what());
    }
    // The rest of that reply is still on the old connection.
    EXPECT_EQ(800u, c.version());
}

// Four threads, each with its own io_service and connector, scan every fourth of 40 files at the
// same time; files whose index divides by 4 hold the EICAR content.
TEST_F(Connector, SeveralConnectionsAtOnce) {
    auto d = daemon();
    std::vector<std::string> files;
    for (int i = 0; i < 40; ++i)
        files.push_back(dir.write("f" + std::to_string(i), i % 4 == 0 ? eicar() : "clean " + std::to_string(i)));
    std::vector<std::vector<daemon_result_t>> results(4);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            boost::asio::io_service own_io;
            kavexd_connector_t c(own_io, d->socket(), settings);
            for (size_t i = t; i < files.size(); i += 4)
                results[t].push_back(c.scan_file(files[i]));
        });
    for (auto& t : threads)
        t.join();
    for (int t = 0; t < 4; ++t)
        for (const daemon_result_t& r : results[t]) {
            // The index is read from the name after its last 'f', so f0, f4 up to f36 must be not
            // ok and all others ok, whichever thread scanned them.
            const bool infected = r.path() != "" && std::stoi(r.path().substr(r.path().rfind('f') + 1)) % 4 == 0;
            EXPECT_EQ(!infected, r.ok()) << r;
        }
}

TEST_F(Connector, ReportLinesParseAsTheirKind) {
    // The stand-in is only useful if the program's parser reads its lines as
    // the kinds they stand for.
    using namespace kavex::parser;
    auto d = daemon();
    kavexd_connector_t c(io, d->socket(), settings);
    struct row_t {
        std::string content;
        std::vector<std::pair<unsigned long, entry_type>> lines; // level and kind of each line
    } rows[] = {
        {eicar(), {{0, entry_infected}}},
        {"KAVEX-TEST-INFECTED", {{0, entry_infected}}},
        {"KAVEX-TEST-PROBABLY", {{0, entry_probably_infected}}},
        {"KAVEX-TEST-MODIFICATION", {{0, entry_modification}}},
        {"KAVEX-TEST-ADWARE", {{0, entry_adware}}},
        {"KAVEX-TEST-DIALER", {{0, entry_dialer}}},
        {"KAVEX-TEST-JOKE", {{0, entry_joke}}},
        {"KAVEX-TEST-RISKWARE", {{0, entry_riskware}}},
        {"KAVEX-TEST-HACKTOOL", {{0, entry_hacktool}}},
        {"KAVEX-TEST-ARCHIVE KAVEX-TEST-DIALER",
         {{0, entry_archive}, {1, entry_archive}, {2, entry_dialer}, {1, entry_none}}},
    };
    int i = 0;
    for (const row_t& row : rows) {
        const std::string path = dir.write("kind" + std::to_string(i++), row.content);
        const daemon_result_t r = c.scan_file(path);
        ASSERT_EQ(row.lines.size(), r.report().size()) << row.content;
        for (size_t l = 0; l < row.lines.size(); ++l) {
            const boost::optional<entry_t> e = parse_line(r.report()[l]);
            if (row.lines[l].second == entry_none) {
                EXPECT_FALSE(e) << r.report()[l]; // a clean member
                continue;
            }
            ASSERT_TRUE(e) << r.report()[l];
            EXPECT_EQ(row.lines[l].first, e->level) << r.report()[l];
            EXPECT_EQ(row.lines[l].second, e->type) << r.report()[l];
            // Every parsed path starts with the scanned file's path.
            EXPECT_EQ(0u, e->path.find(path)) << r.report()[l];
        }
        // For a one-line report the parsed path is exactly the file path.
        if (row.lines.size() == 1) {
            EXPECT_EQ(path, parse_line(r.report()[0])->path);
        }
    }

    // A missing file parses as an open error whose rest is just the strerror text.
    const boost::optional<entry_t> unreadable = parse_line(c.scan_file(dir.path() + "/gone").report().at(0));
    ASSERT_TRUE(unreadable);
    EXPECT_EQ(entry_open_error, unreadable->type);
    EXPECT_EQ(std::strerror(ENOENT), unreadable->rest);

    const std::string sick = dir.write("sick", "KAVEX-TEST-INFECTED");
    const daemon_result_t cured = c.cure_file(sick);
    ASSERT_EQ(2u, cured.report().size());
    // The second line of a cure report parses as cured.
    EXPECT_EQ(entry_cured, parse_line(cured.report()[1])->type);
}

namespace {

// Does nothing; installed with no SA_RESTART flag, it makes a blocking call that it interrupts
// fail with EINTR.
void ignore_signal(int) {}

} // namespace

TEST_F(Connector, ASignalCaughtWhileWaitingForTheReplyDoesNotFailTheRequest) {
    // The daemon answers late; meanwhile the waiting thread is hit by a signal
    // whose handler does not restart calls, as the program's own handlers are.
    auto d = daemon({"DelayMs = 500"});
    struct sigaction action {};
    struct sigaction old {};
    action.sa_handler = &ignore_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;
    // The previous SIGUSR1 action is saved and put back at the end, so later tests keep it.
    ASSERT_EQ(0, sigaction(SIGUSR1, &action, &old));
    kavexd_connector_t c(io, d->socket(), settings);
    std::atomic<bool> done(false);
    uint32_t version = 0;
    testing::internal::CaptureStderr();
    // The request runs on its own thread so that this thread can signal it while it waits.
    std::thread asking([&] {
        version = c.version();
        done = true;
    });
    const pthread_t target = asking.native_handle();
    // Signals the waiting thread every 20 ms until the reply arrives; a 500 ms delay gives it many
    // interruptions.
    while (!done) {
        pthread_kill(target, SIGUSR1);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    asking.join();
    const std::string err = testing::internal::GetCapturedStderr();
    sigaction(SIGUSR1, &old, nullptr);
    EXPECT_EQ(800u, version);
    // The request got its answer and logged no io-error, so the interrupted waits did not fail it.
    EXPECT_EQ(std::string::npos, err.find("io-error")) << err;
}
