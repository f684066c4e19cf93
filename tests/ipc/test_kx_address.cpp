/*
 * Checks how address texts are parsed into Unix and internet socket addresses, and how pid files
 * are expanded into address texts. The table tests build an address from each text and call Parse.
 * They then compare the result flag, the path or endpoint, the domain and the kept text. Other
 * tests fill addresses from live sockets or raw sockaddr structures, and check the path length
 * limit, copying between address kinds and resolving of numeric hosts only.
 */
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <boost/system/system_error.hpp>
#include <sys/socket.h>
#include <sys/un.h>

#include "ipc/kx_inet_socket_address.h"
#include "ipc/kx_pid_file.h"
#include "ipc/kx_unix_socket_address.h"
#include "kx_test_dir.h"

using kavex::ipc::KxInetSocketAddress;
using kavex::ipc::KxUnixSocketAddress;

TEST(KxUnixSocketAddress, Prefixes)
{
    // Only the lower-case "local:" and "unix:" prefixes are accepted, and only at the very start.
    // Everything after the prefix is the path, blanks and a second prefix included, as the
    // "local:unix:/a" row shows.
    struct Case {
        const char* spec;
        bool ok;
        const char* path;
    } cases[] = {
        {"local:/tmp/s", true, "/tmp/s"},
        {"unix:/tmp/s", true, "/tmp/s"},
        {"local:", true, ""},
        {"local:unix:/a", true, "unix:/a"},
        {"unix:local:/a", true, "local:/a"},
        {"Local:/tmp/s", false, ""},
        {"x local:/tmp/s", false, ""},
        {"LOCAL:/x", false, ""},
        {"", false, ""},
        {"local: /a ", true, " /a "},
    };
    for (const Case& c : cases) {
        KxUnixSocketAddress address(c.spec);
        EXPECT_EQ(address.Parse(), c.ok) << c.spec;
        if (c.ok) {
            EXPECT_EQ(address.GetPath(), c.path) << c.spec;
            EXPECT_EQ(address.GetFilename(), c.path);
            EXPECT_EQ(address.GetDomain(), kavex::ipc::kDomainUnix);
            EXPECT_EQ(address.GetSpec(), c.spec) << "the address text is kept as given";
            // The size counts the path bytes after the sun_path offset, without a terminating
            // zero: "/tmp/s" gives the offset plus 6.
            EXPECT_EQ(address.Size(), offsetof(sockaddr_un, sun_path) + strlen(c.path));
        }
    }
}

TEST(KxUnixSocketAddress, PathLimitIs107Bytes)
{
    // A slash plus 106 characters is 107 bytes, which Parse accepts; one more character makes
    // Parse throw a system error carrying ENAMETOOLONG instead of returning false.
    KxUnixSocketAddress fits("local:/" + std::string(106, 'a'));
    EXPECT_TRUE(fits.Parse());
    EXPECT_EQ(fits.GetPath().size(), 107u);
    KxUnixSocketAddress too_long("local:/" + std::string(107, 'a'));
    try {
        too_long.Parse();
        FAIL() << "no exception";
    } catch (const boost::system::system_error& e) {
        EXPECT_EQ(e.code().value(), ENAMETOOLONG);
    }
}

TEST(KxUnixSocketAddress, CopiesAndForeignAddresses)
{
    KxUnixSocketAddress a("unix:/x");
    ASSERT_TRUE(a.Parse());
    // A copy made through the base type keeps the text of a Unix address, while an internet
    // address copied into a Unix one leaves an empty text and no domain.
    KxUnixSocketAddress copy(static_cast<const kavex::ipc::KxIpcAddress&>(a));
    EXPECT_EQ(copy.GetSpec(), "unix:/x");
    EXPECT_EQ(copy.GetPath(), "/x");
    KxInetSocketAddress inet("inet:80@127.0.0.1");
    ASSERT_TRUE(inet.Parse());
    KxUnixSocketAddress foreign(static_cast<const kavex::ipc::KxIpcAddress&>(inet));
    EXPECT_EQ(foreign.GetSpec(), "");
    EXPECT_EQ(foreign.GetDomain(), kavex::ipc::kDomainNone);
    boost::shared_ptr<kavex::ipc::KxIpcAddress> clone = a.Clone();
    EXPECT_EQ(clone->GetSpec(), "unix:/x");
    // Assemble rebuilds the text from the parsed path with the local: prefix, so "unix:/x" becomes
    // "local:/x".
    a.Assemble();
    EXPECT_EQ(a.GetSpec(), "local:/x");
}

TEST(KxUnixSocketAddress, FilledFromSockets)
{
    int fds[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    KxUnixSocketAddress peer("");
    // An end of a socket pair has an unnamed peer with an empty path, which assembles to the bare
    // prefix.
    EXPECT_TRUE(peer.SetPeerName(fds[0]));
    EXPECT_EQ(peer.GetSpec(), "local:") << "an unnamed peer";
    close(fds[0]);
    close(fds[1]);

    const int lone = socket(AF_UNIX, SOCK_STREAM, 0);
    KxUnixSocketAddress unconnected("local:/x");
    // An unconnected socket still gives true, but the text passed at construction is cleared.
    EXPECT_TRUE(unconnected.SetPeerName(lone));
    EXPECT_EQ(unconnected.GetSpec(), "");
    close(lone);

    KxUnixSocketAddress bad("");
    // -1 is not a descriptor, so both lookups return false.
    EXPECT_FALSE(bad.SetSockName(-1));
    EXPECT_FALSE(bad.SetPeerName(-1));
}

TEST(KxInetSocketAddress, SpecTable)
{
    // Service names resolve like numbers (http gives 80), IPv6 hosts are written in brackets and
    // leading zeros are dropped. A missing port, a blank in the host, a second @, an unknown
    // service, a port above 65535 or any other prefix fails and leaves no domain.
    struct Case {
        std::string spec;
        bool ok;
        std::string endpoint;
    } cases[] = {
        {"inet:80@127.0.0.1", true, "127.0.0.1:80"},
        {"inet:http@127.0.0.1", true, "127.0.0.1:80"},
        {"inet:80@::1", true, "[::1]:80"},
        {"inet:@127.0.0.1", false, ""},
        {"inet:80@my host", false, ""},
        {"inet:80@127.0.0.1@x", false, ""},
        {"inet:80", false, ""},
        {"inet:no-such-service-here@127.0.0.1", false, ""},
        {"inet:65535@127.0.0.1", true, "127.0.0.1:65535"},
        {"inet:0@127.0.0.1", true, "127.0.0.1:0"},
        {"inet:000080@127.0.0.1", true, "127.0.0.1:80"},
        // The resolver alone keeps the low 16 bits of a number: 70000 would
        // be port 4464.
        {"inet:65536@127.0.0.1", false, ""},
        {"inet:70000@127.0.0.1", false, ""},
        {"inet: 70000@127.0.0.1", false, ""},
        {"inet:99999999999999999999999@127.0.0.1", false, ""},
        {"tcp:80@127.0.0.1", false, ""},
        {"local:/x", false, ""},
    };
    for (const Case& c : cases) {
        KxInetSocketAddress address(c.spec);
        EXPECT_EQ(address.Parse(), c.ok) << c.spec;
        if (c.ok) {
            // The endpoint is written as host:port, not in the port@host order of the input text.
            EXPECT_EQ(address.EndpointText(), c.endpoint) << c.spec;
            EXPECT_EQ(address.GetDomain(), kavex::ipc::kDomainInet);
            EXPECT_EQ(address.GetSpec(), c.spec);
        } else {
            EXPECT_EQ(address.GetDomain(), kavex::ipc::kDomainNone) << c.spec;
        }
    }
}

TEST(KxInetSocketAddress, AssembledAfterAccept)
{
    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    peer.sin_port = htons(40000);
    inet_pton(AF_INET, "10.0.0.2", &peer.sin_addr);
    KxInetSocketAddress address("");
    // The text is built as inet:host:port from the raw peer structure and its size. The same
    // object then takes an IPv6 peer, and the size and family follow the last one.
    address.SetAfterAccept(reinterpret_cast<sockaddr*>(&peer), sizeof peer);
    EXPECT_EQ(address.GetSpec(), "inet:10.0.0.2:40000");
    EXPECT_EQ(address.Size(), sizeof(sockaddr_in));

    sockaddr_in6 peer6{};
    peer6.sin6_family = AF_INET6;
    peer6.sin6_port = htons(8080);
    inet_pton(AF_INET6, "::1", &peer6.sin6_addr);
    address.SetAfterAccept(reinterpret_cast<sockaddr*>(&peer6), sizeof peer6);
    EXPECT_EQ(address.GetSpec(), "inet:[::1]:8080");
    EXPECT_EQ(address.Size(), sizeof(sockaddr_in6));
    EXPECT_EQ(address.GetFamily(), AF_INET6);
}

TEST(KxInetSocketAddress, NumericResolveOnly)
{
    KxInetSocketAddress address("");
    // With resolving by name turned off, only a literal address is accepted, and the port stays 0.
    EXPECT_TRUE(address.SetHost("127.0.0.1", false));
    EXPECT_EQ(address.EndpointText(), "127.0.0.1:0");
    EXPECT_FALSE(address.SetHost("localhost", false)) << "not a numeric address";
}

TEST(ParsePidFile, ExpandsAddressLines)
{
    KxTestDir dir;
    // The first line is skipped and each later line becomes one text. A path gives local:, and
    // host:port splits at the last colon, so "::1:80" gives port 80 on ::1. The trailing blank
    // line gives a bare local:.
    const std::string path = dir.write("a.pid", "123\n/tmp/agent.sock\n10.0.0.1:1234\n::1:80\n\n");
    std::vector<std::string> specs{"first"};
    // New texts are appended after those already in the vector, so "first" stays in front.
    EXPECT_TRUE(kavex::ipc::ParsePidFile(specs, "pid:" + path));
    const std::vector<std::string> expected{"first", "local:/tmp/agent.sock", "inet:1234@10.0.0.1", "inet:80@::1",
                                            "local:"};
    EXPECT_EQ(specs, expected);
}

TEST(ParsePidFile, SchemeRecognition)
{
    KxTestDir dir;
    const std::string path = dir.write("a.pid", "1\n/s\n");
    struct Case {
        std::string spec;
        bool is_pid;
    } cases[] = {
        {"PID :" + path, true}, {" pid :" + path, true},  {"pidfile:" + path, false},
        {path, false},          {"local:" + path, false},
    };
    for (const Case& c : cases) {
        std::vector<std::string> specs;
        EXPECT_EQ(kavex::ipc::ParsePidFile(specs, c.spec), c.is_pid) << c.spec;
        EXPECT_EQ(specs.size(), c.is_pid ? 1u : 0u) << c.spec;
    }
}

TEST(ParsePidFile, UnusableFilesAreConsumedWithoutAddresses)
{
    KxTestDir dir;
    const std::string cases[] = {dir.file("missing.pid"), dir.write("empty.pid", ""), dir.write("only.pid", "42\n")};
    for (const std::string& path : cases) {
        std::vector<std::string> specs;
        // A missing file, an empty file and one with only its first line still count as pid texts
        // and return true, but they add no address.
        EXPECT_TRUE(kavex::ipc::ParsePidFile(specs, "pid:" + path)) << path;
        EXPECT_TRUE(specs.empty()) << path;
    }
}
