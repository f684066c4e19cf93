/*
 * Checks how IPC error texts are built: a prefix, then the connection's description when a
 * connection is given, then the detail. Closed errors append "- closed". The test also checks that
 * the closed errors are caught as their base error types.
 */
#include <gtest/gtest.h>

#include "ipc/kx_ipc_error.h"
#include "ipc/kx_ipc_factory.h"

using kavex::ipc::KxIpcError;
using kavex::ipc::KxIpcErrorClosed;

TEST(KxIpcError, TextsWithAndWithoutAConnection)
{
    KxIpcError bare(nullptr, "Socket::Connect", "cannot get remote address");
    EXPECT_STREQ(bare.what(), "Socket::Connectcannot get remote address");
    EXPECT_STREQ(bare.std::logic_error::what(), "") << "only the overridden what() has the text";

    // A connection that was never opened describes itself with an invalid fd and "*" as its local
    // address.
    boost::shared_ptr<kavex::ipc::KxIPC> c = kavex::ipc::KxIpcFactorySingleton::instance()->CreateIPC("", "local:/s");
    KxIpcError with(c.get(), "Socket::Connect", "cannot get remote address");
    EXPECT_STREQ(with.what(),
                 "Socket::Connectconnection (fd->invalid, local->*, server->local:/s)cannot get remote address");

    KxIpcErrorClosed closed(c.get(), "Socket::WaitReadable for ", "");
    EXPECT_STREQ(closed.what(),
                 "Socket::WaitReadable for connection (fd->invalid, local->*, server->local:/s)- closed");
    // A copy carries the same text.
    KxIpcErrorClosed copy(closed);
    EXPECT_STREQ(copy.what(), closed.what());
}

TEST(KxIpcError, HandlersCatchTheFamily)
{
    EXPECT_THROW(throw KxIpcErrorClosed(nullptr, "p", "x"), KxIpcError);
    EXPECT_THROW(throw KxIpcErrorClosed(nullptr, "p", "x"), kavex::base::KxException);
    EXPECT_THROW(throw kavex::ipc::KxIpcErrorClosedByPeer(nullptr, "p", "x"), KxIpcErrorClosed);
}
