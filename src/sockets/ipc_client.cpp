/*
 * Makes client connections to a local command socket: the constructor checks once that the path
 * exists, and each connect() opens a new stream with its own time-out and close-on-exec setting.
 * Failures inside connect() set badbit on the returned stream instead of throwing.
 */
#include "sockets/ipc_client.h"

#include <cerrno>

#include <libintl.h>
#include <sys/stat.h>

#include <boost/make_shared.hpp>
#include <boost/system/system_error.hpp>

#include "sockets/ipc_address.h"
#include "sockets/socket_options.h"
#include "sockets/socket_stream.h"

namespace kavex {
namespace ipc {

struct client_t::impl {
    std::string endpoint;
};

client_t::client_t(const std::string& address) : impl_(boost::make_shared<impl>()) {
    impl_->endpoint = remove_prefix(address);
    struct stat st;
    // Only existence is checked here; a later connect can still fail, and is then reported through
    // the stream.
    if (::stat(impl_->endpoint.c_str(), &st) != 0)
        throw boost::system::system_error(errno, boost::system::generic_category(),
                                          std::string(gettext("cannot connect to")) + " " + impl_->endpoint);
}

boost::shared_ptr<std::iostream> client_t::connect(int timeout_ms, time_out_t bounds) const {
    boost::shared_ptr<socket_stream_t> stream = boost::make_shared<socket_stream_t>();
    socket_streambuf_t* buf = stream->rdbuf();
    // No socket could be made: the stream is returned failed and unconnected.
    if (buf->native_handle() < 0) {
        stream->setstate(std::ios::badbit);
        return stream;
    }
    if (bounds == time_out_t::whole_exchange)
        buf->set_deadline_after(timeout_ms);
    else
        buf->set_stall_limit(timeout_ms);
    // The kernel send time-out also bounds a connect that waits for room in
    // the peer's backlog.
    set_timeout(*stream, timeout_ms);
    set_close_on_exec(*stream, true);
    if (!buf->connect(impl_->endpoint))
        stream->setstate(std::ios::badbit);
    return stream;
}

} // namespace ipc
} // namespace kavex
