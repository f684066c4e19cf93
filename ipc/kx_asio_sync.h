#ifndef KAVEX_IPC_KX_ASIO_SYNC_H
#define KAVEX_IPC_KX_ASIO_SYNC_H

// Blocking operations bounded by a time-out, built on the asynchronous
// operations of the one io_service thread: the calling thread starts an
// operation, races it against a deadline timer and sleeps until every
// completion handler has finished. Connections use it to connect; their
// transfers run on the caller's thread (kx_direct_io) and report the same
// outcomes.

#include <cerrno>
#include <string>
#include <unistd.h>
#include <utility>
#include <boost/asio/deadline_timer.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/local/stream_protocol.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/posix/stream_descriptor.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>
#include <boost/date_time/posix_time/posix_time_types.hpp>
#include <boost/enable_shared_from_this.hpp>
#include <boost/function.hpp>
#include <boost/optional.hpp>
#include <boost/shared_ptr.hpp>
#include <boost/thread/condition_variable.hpp>
#include <boost/thread/mutex.hpp>

#include "utils/kx_timeout.h"

// Lets a thread wait until no completion handler of its operation exists any
// more: each handler holds a reference object, and the release of the last
// reference wakes the waiter.
class zero_ref_notifier_t : public boost::enable_shared_from_this<zero_ref_notifier_t> {
public:
    struct notify_data_t {
        boost::mutex mutex;
        boost::condition_variable condition;
        bool notified = false;
        static void notify(notify_data_t* data);
    };
    typedef std::pair<boost::shared_ptr<zero_ref_notifier_t>, boost::shared_ptr<notify_data_t>> ref_object_t;

    static boost::shared_ptr<zero_ref_notifier_t> create();

    ref_object_t get_ref_object();
    void wait();
    bool timed_wait(const boost::posix_time::time_duration& duration);

private:
    zero_ref_notifier_t();
    void release_own_reference();

    notify_data_t m_data;
    boost::shared_ptr<notify_data_t> m_counter;
};

namespace asio_sync {

typedef boost::function<void()> periodical_func_t;

template <class Slot>
void set_ec(Slot& slot, const boost::system::error_code& error)
{
    slot = error;
}

template <class Slot, class Item>
void set_ec_and_cancel_item(Slot& slot, const boost::system::error_code& error, Item& item,
                            const zero_ref_notifier_t::ref_object_t&)
{
    slot = error;
    boost::system::error_code ignored;
    item.cancel(ignored);
}

namespace detail {

typedef boost::optional<boost::system::error_code> ec_slot_t;

template <class First, class Second>
void run_2_func(First& first, Second& second)
{
    first();
    second();
}

// Records the outcome; holds its reference object for as long as it exists.
struct set_handler_t {
    ec_slot_t* slot;
    zero_ref_notifier_t::ref_object_t ref;
    void operator()(const boost::system::error_code& error) const { set_ec(*slot, error); }
    void operator()(const boost::system::error_code& error, std::size_t) const { set_ec(*slot, error); }
};

// Records the outcome and cancels the other party of the race.
template <class Item>
struct cancel_handler_t {
    ec_slot_t* slot;
    Item* item;
    zero_ref_notifier_t::ref_object_t ref;
    void operator()(const boost::system::error_code& error) const { set_ec_and_cancel_item(*slot, error, *item, ref); }
    void operator()(const boost::system::error_code& error, std::size_t) const
    {
        set_ec_and_cancel_item(*slot, error, *item, ref);
    }
};

} // namespace detail

struct op_read {
    explicit op_read(const boost::asio::mutable_buffer& buffer) : m_buffer(buffer) {}
    template <class Socket, class Handler>
    void async_start(Socket& socket, const Handler& handler) const
    {
        boost::asio::async_read(socket, boost::asio::mutable_buffers_1(m_buffer), handler);
    }
    const boost::asio::mutable_buffer& m_buffer;
};

struct op_write {
    explicit op_write(const boost::asio::const_buffer& buffer) : m_buffer(buffer) {}
    template <class Socket, class Handler>
    void async_start(Socket& socket, const Handler& handler) const
    {
        boost::asio::async_write(socket, boost::asio::const_buffers_1(m_buffer), handler);
    }
    const boost::asio::const_buffer& m_buffer;
};

// Completes when the descriptor becomes readable (data, end of stream or error).
struct op_wait_read {
    template <class Socket, class Handler>
    void async_start(Socket& socket, const Handler& handler) const
    {
        socket.async_wait(Socket::wait_read, handler);
    }
};

template <class Protocol>
struct op_connect {
    typedef Protocol protocol_type;
    typedef typename Protocol::endpoint endpoint_type;
    explicit op_connect(const endpoint_type& endpoint) : m_endpoint(endpoint) {}
    Protocol protocol() const { return m_endpoint.protocol(); }
    template <class Socket, class Handler>
    void async_start(Socket& socket, const Handler& handler) const
    {
        socket.async_connect(m_endpoint, handler);
    }
    endpoint_type m_endpoint;
};

// Runs one operation on the socket; the outcome is left in ec (success, the
// operation's own error, ETIMEDOUT when the time-out won, ECANCELED when
// someone else cancelled it). Must not be called on the io_service thread.
template <class Socket, class Op>
void run_op(boost::system::error_code& ec, Socket& socket, const Op& op,
            const boost::posix_time::time_duration& timeout, const periodical_func_t& periodical,
            const boost::posix_time::time_duration& period)
{
    detail::ec_slot_t ec_op;
    detail::ec_slot_t ec_tm;
    boost::shared_ptr<zero_ref_notifier_t> notifier = zero_ref_notifier_t::create();
    boost::asio::deadline_timer timer(socket.get_executor());
    const bool with_timer = !timeout.is_special();
    try {
        if (with_timer) {
            timer.expires_from_now(timeout);
            detail::cancel_handler_t<Socket> timer_handler{&ec_tm, &socket, notifier->get_ref_object()};
            detail::cancel_handler_t<boost::asio::deadline_timer> op_handler{&ec_op, &timer,
                                                                             notifier->get_ref_object()};
            auto timer_starter = [&timer, timer_handler]() { timer.async_wait(timer_handler); };
            auto op_starter = [&socket, op, op_handler]() { op.async_start(socket, op_handler); };
            boost::asio::post(socket.get_executor(),
                              [timer_starter, op_starter]() mutable { detail::run_2_func(timer_starter, op_starter); });
        } else {
            op.async_start(socket, detail::set_handler_t{&ec_op, notifier->get_ref_object()});
        }
        if (periodical) {
            while (!notifier->timed_wait(period))
                periodical();
        } else {
            notifier->wait();
        }
    } catch (...) {
        notifier->wait();
        throw;
    }
    const boost::system::error_code cancelled(ECANCELED, boost::system::system_category());
    const boost::system::error_code op_result = ec_op ? *ec_op : cancelled;
    if (!with_timer || op_result != cancelled) {
        ec = op_result;
    } else if (ec_tm && *ec_tm) {
        ec = *ec_tm;
    } else {
        ec = boost::system::error_code(ETIMEDOUT, boost::system::system_category());
    }
}

// The connect form: the connection keeps a plain descriptor, so the connect
// runs on a temporary socket of the io_service holding a duplicate of it.
// Only the duplicate is registered with the io_service, and only for the
// connect.
namespace detail {
template <class Protocol>
void run_connect_on_duplicate(boost::system::error_code& ec, typename Protocol::socket& temporary, int descriptor,
                              const op_connect<Protocol>& op, const boost::posix_time::time_duration& timeout,
                              const periodical_func_t& periodical, const boost::posix_time::time_duration& period)
{
    const int duplicate = ::dup(descriptor);
    if (duplicate < 0) {
        ec = boost::system::error_code(errno, boost::system::system_category());
        return;
    }
    boost::system::error_code assign_error;
    temporary.assign(op.protocol(), duplicate, assign_error);
    if (assign_error) {
        ::close(duplicate);
        ec = assign_error;
        return;
    }
    run_op(ec, temporary, op, timeout, periodical, period);
}
} // namespace detail

template <class Protocol>
void run_op(boost::system::error_code& ec, boost::asio::io_context& io, int descriptor, const op_connect<Protocol>& op,
            const boost::posix_time::time_duration& timeout, const periodical_func_t& periodical,
            const boost::posix_time::time_duration& period)
{
    typename Protocol::socket temporary(io);
    detail::run_connect_on_duplicate(ec, temporary, descriptor, op, timeout, periodical, period);
}

template <class Protocol>
void run_op(boost::system::error_code& ec, boost::asio::posix::stream_descriptor& descriptor,
            const op_connect<Protocol>& op, const boost::posix_time::time_duration& timeout,
            const periodical_func_t& periodical, const boost::posix_time::time_duration& period)
{
    typename Protocol::socket temporary(descriptor.get_executor());
    detail::run_connect_on_duplicate(ec, temporary, descriptor.native_handle(), op, timeout, periodical, period);
}

} // namespace asio_sync

namespace kavex {
namespace ipc {

// The library-wide callback a blocked caller runs once a period while its
// operation has not finished; empty unless set.
void set_response_callback(const asio_sync::periodical_func_t& callback);
const asio_sync::periodical_func_t& get_response_callback();

// Returns when ec holds no error; otherwise throws KxTimedOut for ETIMEDOUT
// and KxSystemError with the error's number for everything else.
void process_error(const std::string& where, const boost::system::error_code& ec,
                   const kavex::base::KxTimeout& timeout);

} // namespace ipc
} // namespace kavex

#endif
