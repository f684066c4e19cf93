/*
 * Declares the abstract interface that every connection implements. It covers creating,
 * connecting, listening and accepting, closing, and blocking sends, receives and file sends, each
 * bounded by a KxTimeout. It also offers queries of the descriptor, the role and the addresses.
 * Connection pools read its usage bookkeeping: an end-of-use time set through UsingEnd and a
 * nontouch mark.
 */
#ifndef KAVEX_IPC_KX_IF_IPC_H
#define KAVEX_IPC_KX_IF_IPC_H

#include <string>
#include <boost/asio/buffer.hpp>
#include <boost/shared_ptr.hpp>

#include "utils/kx_time.h"

namespace kavex {
namespace ipc {

class KxIPC;
class KxSessionPoolManager;

// What every connection offers: blocking operations bounded by time-outs and
// the bookkeeping the pools read.
class KxIfIPC {
public:
    virtual ~KxIfIPC() {}

    virtual bool Create() = 0;
    virtual bool Connect(const kavex::base::KxTimeout& timeout, KxSessionPoolManager* pool) = 0;
    virtual void Listen(int backlog) = 0;
    virtual boost::shared_ptr<KxIPC> Accept(int backlog, const kavex::base::KxTimeout& timeout) = 0;
    // Send and Receive return nothing, so they can report a failure or a time-out only by
    // throwing; Connect and SendFile answer with a bool.
    virtual void Send(const boost::asio::const_buffer& buffer, const kavex::base::KxTimeout& timeout) = 0;
    virtual void Receive(const boost::asio::mutable_buffer& buffer, const kavex::base::KxTimeout& timeout) = 0;
    virtual bool SendFile(const char* path, long start, long length, const kavex::base::KxTimeout& timeout) = 0;
    virtual void Close() = 0;
    virtual int GetFileHandle() const = 0;
    virtual bool IsConnected() const = 0;
    virtual bool IsServer() const = 0;
    virtual bool IsClient() const = 0;
    virtual const std::string& GetLocalAddressAsString() const = 0;
    virtual const std::string& GetRemoteAddressAsString() const = 0;
    virtual std::string AsString() const = 0;
    virtual const kavex::base::KxTime& GetEndUsing() const = 0;
    virtual void UsingEnd(unsigned seconds) = 0;
    virtual void MarkNontouch() = 0;
    virtual bool IsNontouch() const = 0;
};

} // namespace ipc
} // namespace kavex

#endif
