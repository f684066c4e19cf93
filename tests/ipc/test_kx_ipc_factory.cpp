/*
 * Tests the IPC factory singleton. It checks how address specs map to Unix addresses, inet
 * addresses or none. It checks how CreateIPC picks the socket class from the remote address and
 * refuses mixed families. It also checks that addresses passed by reference are cloned into the
 * connection rather than shared with the caller.
 */
#include <gtest/gtest.h>
#include <boost/system/system_error.hpp>

#include "ipc/kx_inet_socket.h"
#include "ipc/kx_inet_socket_address.h"
#include "ipc/kx_ipc_factory.h"
#include "ipc/kx_unix_socket.h"
#include "ipc/kx_unix_socket_address.h"
#include "kx_test_dir.h"

using kavex::ipc::KxIpcFactory;
using kavex::ipc::KxIpcFactorySingleton;

namespace {
KxIpcFactory& Factory() { return *KxIpcFactorySingleton::instance(); }
} // namespace

TEST(KxIpcFactory, IsOneObjectWithOneRunner)
{
    KxIpcFactory* first = KxIpcFactorySingleton::instance();
    EXPECT_EQ(first, KxIpcFactorySingleton::instance());
    // Every call returns the same factory, and with it the same runner.
    EXPECT_EQ(first->GetRunner(), KxIpcFactorySingleton::instance()->GetRunner());
}

TEST(KxIpcFactory, CreateAddress)
{
    struct Case {
        const char* spec;
        kavex::ipc::KxIpcAddressDomain domain; // kDomainNone: no address
    } cases[] = {
        {"", kavex::ipc::kDomainNone},
        {"*", kavex::ipc::kDomainNone},
        {"local:/x", kavex::ipc::kDomainUnix},
        {"unix:/x", kavex::ipc::kDomainUnix},
        {"inet:80@127.0.0.1", kavex::ipc::kDomainInet},
        {"inet:80@::1", kavex::ipc::kDomainInet},
        {"tcp:/x", kavex::ipc::kDomainNone},
        {"inet:80", kavex::ipc::kDomainNone},
        {"pid:/run/a.pid", kavex::ipc::kDomainNone},
    };
    for (const Case& c : cases) {
        boost::shared_ptr<kavex::ipc::KxIpcAddress> address = Factory().CreateAddress(c.spec);
        // Specs with an unknown scheme, an inet spec without its "@" part, and the empty and "*"
        // specs all yield a null address.
        if (c.domain == kavex::ipc::kDomainNone) {
            EXPECT_FALSE(address) << c.spec;
        } else {
            ASSERT_TRUE(address) << c.spec;
            EXPECT_EQ(address->GetDomain(), c.domain) << c.spec;
            // The address keeps the spec exactly as it was given.
            EXPECT_EQ(address->GetSpec(), c.spec);
        }
    }
    // A Unix path longer than a socket address can hold throws a boost system error instead of
    // returning null.
    EXPECT_THROW(Factory().CreateAddress("local:/" + std::string(200, 'p')), boost::system::system_error);
}

TEST(KxIpcFactory, CreateIPCPicksTheFamily)
{
    boost::shared_ptr<kavex::ipc::KxIPC> unix_connection = Factory().CreateIPC("", "local:/x");
    ASSERT_TRUE(unix_connection);
    EXPECT_TRUE(dynamic_cast<kavex::ipc::KxUnixSocket*>(unix_connection.get()));
    ASSERT_TRUE(unix_connection->GetLocalAddress());
    // An empty local spec still yields a local address object, whose spec is empty.
    EXPECT_EQ(unix_connection->GetLocalAddress()->GetSpec(), "");
    EXPECT_EQ(unix_connection->GetRemoteAddressAsString(), "local:/x");

    boost::shared_ptr<kavex::ipc::KxIPC> tcp = Factory().CreateIPC("", "inet:80@127.0.0.1");
    ASSERT_TRUE(tcp);
    EXPECT_TRUE(dynamic_cast<kavex::ipc::KxInetSocket*>(tcp.get()));

    // An empty remote spec or one with an unknown scheme gives no connection.
    EXPECT_FALSE(Factory().CreateIPC("", ""));
    EXPECT_FALSE(Factory().CreateIPC("", "tcp:/x"));
    EXPECT_FALSE(Factory().CreateIPC("local:/a", "inet:80@127.0.0.1")) << "different families";
}

TEST(KxIpcFactory, AddressesByReferenceAreCloned)
{
    kavex::ipc::KxUnixSocketAddress local("");
    kavex::ipc::KxUnixSocketAddress remote("local:/r");
    ASSERT_TRUE(remote.Parse());
    boost::shared_ptr<kavex::ipc::KxIPC> c = Factory().CreateIPC(local, remote);
    ASSERT_TRUE(c);
    // The connection holds its own copy of the remote address, so changing the caller's object
    // afterwards does not reach it.
    EXPECT_NE(c->GetRemoteAddress().get(), &remote);
    remote.SetSpec("local:/changed");
    EXPECT_EQ(c->GetRemoteAddressAsString(), "local:/r");

    kavex::ipc::KxInetSocketAddress inet("inet:80@127.0.0.1");
    ASSERT_TRUE(inet.Parse());
    // A Unix local address with an inet remote address is refused here too.
    EXPECT_FALSE(Factory().CreateIPC(local, inet));
    kavex::ipc::KxInetSocketAddress unparsed("");
    unparsed.SetDomain(kavex::ipc::kDomainNone);
    kavex::ipc::KxUnixSocketAddress none("");
    none.SetDomain(kavex::ipc::kDomainNone);
    EXPECT_FALSE(Factory().CreateIPC(none, none)) << "unknown address domain";
}
