#include "sockets/ipc_server.h"

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <set>
#include <sstream>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <syslog.h>
#include <unistd.h>

#include <boost/asio.hpp>
#include <boost/enable_shared_from_this.hpp>
#include <boost/make_shared.hpp>
#include <boost/system/system_error.hpp>
#include <boost/thread.hpp>

#include "base/private_socket.h"
#include "sockets/ipc_address.h"
#include "sockets/socket_stream.h"
#include "log/log_utils.h"
#include "log/pel_log.h"

namespace kavex {
namespace ipc {

namespace {

boost::system::system_error socket_error(int err, const std::string& what) {
    return boost::system::system_error(err, boost::system::system_category(), what);
}

// Only the program's own user and root (the on-access monitor runs as root)
// may hand it commands: "notify" makes it act on any path it names.
bool peer_allowed(int fd, ucred& cred) { return pel_utils::peer_is_root_or_us(fd, cred); }

// The server whose connection the calling thread serves, if any.
thread_local const void* serving = nullptr;

} // namespace

// Handlers queued on the io_service refer to the implementation by plain
// pointer: the io_service belongs to it and drops them unrun when destroyed.
// Connection threads hold a shared pointer, since they may outlive the
// server object; whichever thread lets go last stops and joins the I/O thread.
struct server_t::impl : boost::enable_shared_from_this<server_t::impl> {
    impl(const std::string& address, const server_limits_t& l)
        : disabled(false),
          path(remove_prefix(address)),
          limits(l),
          acceptor(io),
          retry_timer(io),
          active(0),
          paused(false) {}
    ~impl() { stop(); }

    void bind();
    void start_wait();
    void on_ready(const boost::system::error_code& ec);
    void retry_later();
    void serve(int fd);
    void release_slot();
    void stop();
    void drain();

    std::atomic<bool> disabled;
    std::string path;
    server_limits_t limits;
    boost::asio::io_service io;
    boost::asio::local::stream_protocol::acceptor acceptor;
    boost::shared_ptr<boost::thread> thread;
    boost::asio::steady_timer retry_timer;
    boost::shared_ptr<boost::asio::io_service::work> work;
    handler_t handler;
    std::mutex slots;
    std::condition_variable idle;
    std::set<int> open_fds;
    unsigned active;
    bool paused;
};

void server_t::impl::bind() {
    const int fd = pel_utils::bind_private_unix_socket(path);
    boost::system::error_code ec;
    acceptor.assign(boost::asio::local::stream_protocol(), fd, ec);
    if (ec) {
        ::close(fd);
        throw boost::system::system_error(ec, "assign " + path);
    }
}

void server_t::impl::start_wait() {
    if (disabled)
        return;
    acceptor.async_wait(boost::asio::socket_base::wait_read,
                        boost::bind(&impl::on_ready, this, boost::asio::placeholders::error));
}

void server_t::impl::retry_later() {
    retry_timer.expires_after(std::chrono::milliseconds(limits.accept_retry_ms));
    retry_timer.async_wait([this](const boost::system::error_code& ec) {
        if (!ec)
            start_wait();
    });
}

void server_t::impl::on_ready(const boost::system::error_code& ec) {
    if (disabled || ec == boost::asio::error::operation_aborted || !acceptor.is_open())
        return;
    if (ec) {
        PEL_LOG(LOG_WARNING, "server: accept: " << ec.message());
        retry_later();
        return;
    }
    const int fd = ::accept4(acceptor.native_handle(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0) {
        const int err = errno;
        if (err == EAGAIN || err == EWOULDBLOCK || err == EINTR) {
            start_wait();
        } else {
            // Out of descriptors or memory, or a peer that gave up while
            // queued: all pass, so accepting goes on after a pause.
            char text[256];
            PEL_LOG(LOG_WARNING, "server: accept: " << strerror_r(err, text, sizeof text));
            retry_later();
        }
        return;
    }
    ucred cred = {0, static_cast<uid_t>(-1), static_cast<gid_t>(-1)};
    if (!peer_allowed(fd, cred)) {
        PEL_LOG(LOG_WARNING, "server: refused connection of uid " << cred.uid << " (pid " << cred.pid << ")");
        ::close(fd);
        start_wait();
        return;
    }
    bool at_limit;
    {
        std::lock_guard<std::mutex> lock(slots);
        ++active;
        open_fds.insert(fd);
        at_limit = active >= limits.max_connections;
        paused = at_limit;
    }
    try {
        boost::thread(boost::bind(&impl::serve, shared_from_this(), fd)).detach();
    } catch (const std::exception& e) {
        PEL_LOG(LOG_WARNING, "server: cannot start connection thread: " << e.what());
        {
            std::lock_guard<std::mutex> lock(slots);
            --active;
            open_fds.erase(fd);
            paused = false;
        }
        ::close(fd);
        retry_later();
        return;
    }
    if (at_limit)
        PEL_LOG(LOG_DEBUG, "server: connection limit reached, waiting for a free slot");
    else
        start_wait();
}

void server_t::impl::release_slot() {
    bool resume;
    {
        std::lock_guard<std::mutex> lock(slots);
        --active;
        resume = paused;
        paused = false;
        idle.notify_all();
    }
    if (resume)
        io.post(boost::bind(&impl::start_wait, this));
}

void server_t::impl::drain() {
    std::unique_lock<std::mutex> lock(slots);
    // Reads in progress end at once; handlers already running finish.
    for (int fd : open_fds)
        ::shutdown(fd, SHUT_RDWR);
    if (serving != this)
        idle.wait(lock, [this] { return active == 0; });
}

void server_t::impl::stop() {
    disabled = true;
    io.stop();
    if (thread && thread->joinable() && thread->get_id() != boost::this_thread::get_id())
        thread->join();
}

void server_t::impl::serve(int fd) {
    serving = this;
    {
        socket_stream_t connection(fd);
        connection.rdbuf()->set_deadline_after(limits.read_timeout_ms);
        connection.rdbuf()->set_stall_limit(limits.read_stall_ms);
        std::string text;
        bool complete = false;
        try {
            read_command(*connection.rdbuf(), limits.max_command_bytes, &text);
            complete = true;
        } catch (const std::exception& e) {
            // A read cut short by the server's own end is not the peer's fault.
            // Either is worth one warning: a peer that connects and says
            // nothing is as wrong as one that says something unreadable.
            if (!disabled) {
                auto* buf = connection.rdbuf();
                if (text.empty() && buf->error() == 0 &&
                    std::char_traits<char>::eq_int_type(buf->sgetc(), std::char_traits<char>::eof()))
                    PEL_LOG(LOG_WARNING, "server: connection closed without a command");
                else
                    PEL_LOG(LOG_WARNING, "server: cannot read command: " << e.what());
            }
        }
        if (complete && !disabled) {
            try {
                handler(boost::make_shared<std::stringstream>(text));
            } catch (const std::exception& e) {
                PEL_LOG(LOG_WARNING, "server: handler: " << e.what());
            }
        }
        // The peer may wait for the close as its acknowledgement: it comes
        // only now, after the handler has run.
        std::lock_guard<std::mutex> lock(slots);
        open_fds.erase(fd);
    }
    release_slot();
    serving = nullptr;
}

server_t::server_t(const std::string& address, const server_limits_t& limits)
    : impl_(boost::make_shared<impl>(address, limits)) {
    impl_->bind();
}

server_t::~server_t() {
    disable();
    // No handler may run once its owner has let the server go.
    impl_->drain();
}

void server_t::listen(const handler_t& handler, int mode) {
    impl_->disabled = false;
    impl_->handler = handler;
    if (::listen(impl_->acceptor.native_handle(), 128) != 0)
        throw socket_error(errno, "listen " + impl_->path);
    ::chmod(impl_->path.c_str(), static_cast<mode_t>(mode));
    impl_->acceptor.non_blocking(true);
    impl_->work = boost::make_shared<boost::asio::io_service::work>(impl_->io);
    impl_->start_wait();
    impl* self = impl_.get();
    impl_->thread = boost::make_shared<boost::thread>([self] {
        kavex::log::set_pthread_id_name("command server");
        self->io.run();
    });
}

void server_t::disable() { impl_->stop(); }

} // namespace ipc
} // namespace kavex
