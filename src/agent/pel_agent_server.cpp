/*
 * Receives the agent's event codes on Unix sockets and turns each code into a signal, raised on a
 * thread of the server's own. start binds every path, wraps each descriptor in an acceptor of one
 * io_service, queues an accept on each and then runs that io_service on the "agent events" thread,
 * so every handler below runs there. A connection whose peer passes the credential check becomes a
 * session that reads 4-byte codes one after another. The session converts each code from network
 * byte order and raises the signal that impl's code table maps it to.
 */
#include "agent/pel_agent_server.h"

#include <arpa/inet.h>
#include <libintl.h>
#include <sys/socket.h>
#include <syslog.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <sstream>

#include <boost/asio.hpp>
#include <boost/bind/bind.hpp>
#include <boost/enable_shared_from_this.hpp>
#include <boost/make_shared.hpp>
#include <boost/system/system_error.hpp>
#include <boost/thread.hpp>

#include "base/logged_call.h"
#include "base/pel_error.h"
#include "base/private_socket.h"
#include "base/socket_file.h"
#include "log/log_utils.h"
#include "log/pel_log.h"

namespace pel {

namespace {

typedef boost::asio::local::stream_protocol protocol_t;
typedef std::map<std::int32_t, pel_agent_server_t::signal_t*> code_table_t;

// One connection of the agent: reads codes until it breaks or ends.
class session_t : public boost::enable_shared_from_this<session_t> {
public:
    // codes_ refers to impl's table, so a session must not outlive the impl that made it.
    session_t(boost::asio::io_service& io, const code_table_t& codes) : socket_(io), codes_(codes) {}

    protocol_t::socket& socket() { return socket_; }

    // Each read waits for exactly four bytes; the bound shared_from_this keeps the session alive
    // while a read is pending, and after on_accept returns nothing else holds it.
    void read_next() {
        PEL_LOG(LOG_DEBUG, "server for agent: session: read next command from socket: " << local_path());
        boost::asio::async_read(socket_, boost::asio::buffer(buffer_, sizeof buffer_),
                                boost::bind(&session_t::on_read, shared_from_this(), boost::placeholders::_1));
    }

private:
    // Used only for logging: an endpoint error gives an empty path instead of an exception.
    std::string local_path() {
        boost::system::error_code ec;
        const protocol_t::endpoint local = socket_.local_endpoint(ec);
        return ec ? std::string() : local.path();
    }

    void on_read(const boost::system::error_code& ec) {
        if (ec) {
            // The agent's session is over: this connection brings nothing more.
            logged_call([&] { dispatch(99999); });
            return;
        }
        // memcpy rather than a cast, since buffer_ has no alignment for a uint32; bytes 00 00 00
        // 02 become 2 after ntohl and raise rights_updated.
        std::uint32_t wire;
        std::memcpy(&wire, buffer_, sizeof wire);
        logged_call([&] { dispatch(static_cast<std::int32_t>(ntohl(wire))); });
        // The next read is queued after every dispatched code, so one connection carries any
        // number of codes.
        read_next();
    }

    // An unknown code throws pel_error_t with the code in its text; a known one runs its slots
    // synchronously on this thread.
    void dispatch(std::int32_t code) {
        const code_table_t::const_iterator found = codes_.find(code);
        if (found == codes_.end()) {
            std::ostringstream text;
            text << gettext("unknown event") << ":" << code;
            throw pel_error_t("", text.str());
        }
        PEL_LOG(LOG_DEBUG, "server event:" << code);
        (*found->second)();
    }

    protocol_t::socket socket_;
    const code_table_t& codes_;
    unsigned char buffer_[4];
};

typedef boost::shared_ptr<session_t> session_ptr;

} // namespace

struct pel_agent_server_t::impl {
    impl();
    ~impl();

    void start(const std::vector<std::string>& paths);
    void listen_on(const std::string& path);
    void remove_socket_files() const;
    void accept_next(std::size_t index);
    void on_accept(std::size_t index, const session_ptr& session, const boost::system::error_code& ec);

    // Shared so that the thread's lambda holds its own reference to the io_service while run() is
    // going.
    boost::shared_ptr<boost::asio::io_service> io;
    std::vector<boost::shared_ptr<protocol_t::acceptor>> acceptors;
    std::vector<std::string> paths;
    // Gets one entry per path right after binding, before assign or listen can fail, so
    // remove_socket_files also covers a path whose listen failed.
    std::vector<socket_file_t> files;
    code_table_t codes;
    boost::thread thread;
    signal_t config_updated;
    signal_t rights_updated;
    signal_t status_changed;
    signal_t code_4;
    signal_t bases_updated;
    signal_t session_closed;
};

// The pointers stay valid as long as the impl does, because the signals are members of the same
// impl.
pel_agent_server_t::impl::impl() {
    codes[1] = &config_updated;
    codes[2] = &rights_updated;
    codes[3] = &status_changed;
    codes[4] = &code_4;
    codes[5] = &bases_updated;
    codes[99999] = &session_closed;
}

// Stopping and joining first means no handler is still running while the acceptors and sessions
// are torn down.
pel_agent_server_t::impl::~impl() {
    if (io)
        io->stop();
    if (thread.joinable())
        thread.join();
    acceptors.clear();
    // Pending sessions go with the io_service, before the code table they
    // refer to.
    io.reset();
}

void pel_agent_server_t::impl::start(const std::vector<std::string>& new_paths) {
    // A new io_service per start; listen_on and accept_next both build on it, so it must exist
    // before the loop.
    io = boost::make_shared<boost::asio::io_service>();
    try {
        for (const std::string& path : new_paths)
            listen_on(path);
    } catch (...) {
        // Nobody will ever listen at the files made so far.
        remove_socket_files();
        throw;
    }
    // Accepts are queued before the thread starts, so run() finds work waiting and does not return
    // at once.
    for (std::size_t i = 0; i < acceptors.size(); ++i) {
        accept_next(i);
        PEL_LOG(LOG_DEBUG, "server for agent: accept: socket: " << paths[i]);
    }
    boost::shared_ptr<boost::asio::io_service> service = io;
    thread = boost::thread([service] {
        kavex::log::set_pthread_id_name("agent events");
        service->run();
    });
}

void pel_agent_server_t::impl::listen_on(const std::string& path) {
    const int fd = pel_utils::bind_private_unix_socket(path);
    files.push_back(socket_file_t(path));
    boost::shared_ptr<protocol_t::acceptor> acceptor = boost::make_shared<protocol_t::acceptor>(*io);
    boost::system::error_code ec;
    // When assign fails, the acceptor does not own fd, so it is closed here; after a successful
    // assign the acceptor closes it.
    acceptor->assign(protocol_t(), fd, ec);
    if (ec) {
        ::close(fd);
        throw boost::system::system_error(ec, "assign " + path);
    }
    acceptor->listen(boost::asio::socket_base::max_listen_connections, ec);
    if (ec)
        throw boost::system::system_error(ec, "listen " + path);
    acceptors.push_back(acceptor);
    paths.push_back(path);
}

void pel_agent_server_t::impl::remove_socket_files() const {
    for (const socket_file_t& file : files)
        file.remove();
}

// Each accept gets a new session; on_accept receives it through the bound session_ptr.
void pel_agent_server_t::impl::accept_next(std::size_t index) {
    session_ptr session = boost::make_shared<session_t>(*io, codes);
    acceptors[index]->async_accept(session->socket(),
                                   boost::bind(&impl::on_accept, this, index, session, boost::placeholders::_1));
}

void pel_agent_server_t::impl::on_accept(std::size_t index, const session_ptr& session,
                                         const boost::system::error_code& ec) {
    // After an accept error no further accept is queued, so this path takes no more connections.
    if (ec)
        return;
    // Only the agent, which runs as root, and our own user may send events:
    // they rewrite the configuration and start the updater.
    ucred cred = {0, static_cast<uid_t>(-1), static_cast<gid_t>(-1)};
    if (pel_utils::peer_is_root_or_us(session->socket().native_handle(), cred)) {
        PEL_LOG(LOG_DEBUG, "server for agent: handle_accept: accepted socket: " << paths[index]);
        session->read_next();
    } else {
        PEL_LOG(LOG_WARNING, "server for agent: refused connection of uid " << cred.uid << " (pid " << cred.pid
                                                                            << ") on " << paths[index]);
        boost::system::error_code ignored;
        session->socket().close(ignored);
    }
    // Queued whether the peer was accepted or refused, so a refused connection does not stop the
    // listener on this path.
    accept_next(index);
}

// The public signal references are bound to impl's members, which stay in place because impl is
// held by pointer and shared by copies.
pel_agent_server_t::pel_agent_server_t()
    : impl_(new impl),
      config_updated(impl_->config_updated),
      rights_updated(impl_->rights_updated),
      status_changed(impl_->status_changed),
      code_4(impl_->code_4),
      bases_updated(impl_->bases_updated),
      session_closed(impl_->session_closed) {}

void pel_agent_server_t::start(const std::vector<std::string>& paths) { impl_->start(paths); }

void pel_agent_server_t::remove_socket_files() const { impl_->remove_socket_files(); }

} // namespace pel
