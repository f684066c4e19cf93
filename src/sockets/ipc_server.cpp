#include "sockets/ipc_server.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <deque>
#include <list>
#include <memory>
#include <mutex>
#include <sstream>
#include <thread>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include <boost/enable_shared_from_this.hpp>
#include <boost/make_shared.hpp>
#include <boost/system/system_error.hpp>

#include "base/private_socket.h"
#include "sockets/incoming_command.h"
#include "sockets/ipc_address.h"
#include "log/log_utils.h"
#include "log/pel_log.h"

namespace kavex {
namespace ipc {

namespace {

typedef incoming_command_t::clock_type clock_type;

boost::system::system_error socket_error(int err, const std::string& what) {
    return boost::system::system_error(err, boost::system::system_category(), what);
}

std::string errno_text(int err) {
    char text[256];
    return strerror_r(err, text, sizeof text);
}

// Only the program's own user and root (the on-access monitor runs as root)
// may hand it commands: "notify" makes it act on any path it names.
bool peer_allowed(int fd, ucred& cred) { return pel_utils::peer_is_root_or_us(fd, cred); }

// The server whose connection the calling thread serves, if any.
thread_local const void* serving = nullptr;

// Milliseconds from `now` to `then` for poll, rounded up so that the wait
// never ends before `then`; -1 for no end.
int poll_timeout(clock_type::time_point now, clock_type::time_point then) {
    if (then == clock_type::time_point::max())
        return -1;
    if (then <= now)
        return 0;
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(then - now).count() + 1;
    return static_cast<int>(std::min<long long>(ms, 60 * 1000));
}

} // namespace

// The reading thread accepts and reads every connection; a whole command
// goes to a handler thread of its own with the connection, which it closes
// when done. Handler threads hold a shared pointer, since they may outlive
// the server object; the reading thread is joined before the implementation
// goes.
struct server_t::impl : boost::enable_shared_from_this<server_t::impl> {
    impl(const std::string& address, const server_limits_t& l)
        : disabled(false), path(remove_prefix(address)), limits(l) {}
    ~impl() {
        stop();
        if (wake_fd >= 0)
            ::close(wake_fd);
        if (listen_fd >= 0)
            ::close(listen_fd);
    }

    void run();
    void accept_waiting(clock_type::time_point now);
    void settle(std::list<incoming_command_t>::iterator it, incoming_command_t::state_t state,
                clock_type::time_point now);
    void finish(std::list<incoming_command_t>::iterator it, clock_type::time_point now);
    void hand_over(int fd, std::string text);
    void serve(int fd, const std::string& text);
    unsigned open_connections();
    void release_slot();
    void wake();
    void stop();
    void drain();

    std::atomic<bool> disabled;
    std::string path;
    server_limits_t limits;
    int listen_fd = -1;
    int wake_fd = -1;
    std::thread reader;
    handler_t handler;

    std::mutex slots;
    std::condition_variable idle;
    // Connections open: being read or handled.
    unsigned active = 0;

    // The reading thread's alone.
    std::list<incoming_command_t> reading;
    // Those past small_command_bytes that wait for a large slot, unread, in
    // the order they came to it.
    std::deque<incoming_command_t*> held;
    unsigned large = 0;
    // After a failed accept, no accepting before this.
    clock_type::time_point accept_again;
    bool limit_said = false;
};

unsigned server_t::impl::open_connections() {
    std::lock_guard<std::mutex> lock(slots);
    return active;
}

void server_t::impl::wake() {
    const std::uint64_t one = 1;
    if (wake_fd >= 0 && ::write(wake_fd, &one, sizeof one) < 0) {
        // Full or closed: the loop wakes anyway, or is gone.
    }
}

void server_t::impl::release_slot() {
    {
        std::lock_guard<std::mutex> lock(slots);
        --active;
        idle.notify_all();
    }
    // A full server accepts again.
    wake();
}

void server_t::impl::accept_waiting(clock_type::time_point now) {
    while (!disabled) {
        if (open_connections() >= limits.max_connections) {
            if (!limit_said)
                PEL_LOG(LOG_DEBUG, "server: connection limit reached, waiting for a free slot");
            limit_said = true;
            return;
        }
        limit_said = false;
        const int fd = ::accept4(listen_fd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) {
            const int err = errno;
            if (err == EINTR)
                continue;
            if (err == EAGAIN || err == EWOULDBLOCK)
                return;
            // Out of descriptors or memory, or a peer that gave up while
            // queued: all pass, so accepting goes on after a pause. Said
            // without a stream: out of descriptors, nothing is done that
            // is not needed.
            if (pel::log_level() >= LOG_WARNING)
                pel::log_line(LOG_WARNING, "server: accept: " + errno_text(err));
            accept_again = now + std::chrono::milliseconds(limits.accept_retry_ms);
            return;
        }
        ucred cred = {0, static_cast<uid_t>(-1), static_cast<gid_t>(-1)};
        if (!peer_allowed(fd, cred)) {
            PEL_LOG(LOG_WARNING, "server: refused connection of uid " << cred.uid << " (pid " << cred.pid << ")");
            ::close(fd);
            continue;
        }
        {
            std::lock_guard<std::mutex> lock(slots);
            ++active;
        }
        reading.emplace_back(fd, limits, now);
    }
}

void server_t::impl::finish(std::list<incoming_command_t>::iterator it, clock_type::time_point now) {
    if (it->large()) {
        --large;
        // The first that waited for room grows now; its clock starts again.
        if (!held.empty()) {
            incoming_command_t* next = held.front();
            held.pop_front();
            ++large;
            next->let_grow(now, true);
        }
    }
    reading.erase(it);
}

void server_t::impl::settle(std::list<incoming_command_t>::iterator it, incoming_command_t::state_t state,
                            clock_type::time_point now) {
    using state_t = incoming_command_t::state_t;
    while (state == state_t::full) {
        if (!it->large() && large + held.size() >= limits.max_large_commands) {
            PEL_LOG(LOG_WARNING, "server: cannot read command: more than " << limits.max_large_commands
                                                                           << " large commands at once");
            finish(it, now);
            release_slot();
            return;
        }
        if (large >= limits.max_large_reads) {
            held.push_back(&*it);
            return;
        }
        ++large;
        it->let_grow(now, false);
        state = it->read(now);
    }
    if (state == state_t::reading)
        return;
    if (state == state_t::whole) {
        std::string text = it->text();
        const int fd = it->release();
        finish(it, now);
        hand_over(fd, std::move(text));
        return;
    }
    finish(it, now);
    release_slot();
}

void server_t::impl::hand_over(int fd, std::string text) {
    try {
        boost::shared_ptr<impl> self = shared_from_this();
        std::thread([self, fd, command = std::move(text)] { self->serve(fd, command); }).detach();
    } catch (const std::exception& e) {
        PEL_LOG(LOG_WARNING, "server: cannot start connection thread: " << e.what());
        ::close(fd);
        release_slot();
    }
}

void server_t::impl::serve(int fd, const std::string& text) {
    serving = this;
    if (!disabled) {
        try {
            handler(boost::make_shared<std::stringstream>(text));
        } catch (const std::exception& e) {
            PEL_LOG(LOG_WARNING, "server: handler: " << e.what());
        }
    }
    // The peer may wait for the close as its acknowledgement: it comes only
    // now, after the handler has run.
    ::close(fd);
    release_slot();
    serving = nullptr;
}

void server_t::impl::run() {
    kavex::log::set_pthread_id_name("command server");
    std::vector<pollfd> fds;
    std::vector<std::list<incoming_command_t>::iterator> polled;
    while (!disabled) {
        clock_type::time_point now = clock_type::now();
        fds.clear();
        polled.clear();
        fds.push_back(pollfd{wake_fd, POLLIN, 0});
        clock_type::time_point until = clock_type::time_point::max();
        const bool accepting = now >= accept_again && open_connections() < limits.max_connections;
        if (accepting)
            fds.push_back(pollfd{listen_fd, POLLIN, 0});
        else if (accept_again > now)
            until = accept_again;
        for (auto it = reading.begin(); it != reading.end(); ++it) {
            if (std::find(held.begin(), held.end(), &*it) != held.end())
                continue;
            fds.push_back(pollfd{it->fd(), POLLIN, 0});
            polled.push_back(it);
            until = std::min(until, it->next_look());
        }
        const int n = ::poll(fds.data(), fds.size(), poll_timeout(now, until));
        if (disabled)
            break;
        if (n < 0 && errno != EINTR) {
            PEL_LOG(LOG_WARNING, "server: poll: " << errno_text(errno));
            std::this_thread::sleep_for(std::chrono::milliseconds(limits.accept_retry_ms));
            continue;
        }
        now = clock_type::now();
        if (n > 0 && fds[0].revents != 0) {
            std::uint64_t count;
            if (::read(wake_fd, &count, sizeof count) < 0) {
                // Nothing to take: woken by another descriptor.
            }
        }
        const std::size_t first = accepting ? 2 : 1;
        for (std::size_t i = 0; i < polled.size(); ++i) {
            const auto it = polled[i];
            const short revents = n > 0 ? fds[first + i].revents : 0;
            if (revents != 0)
                settle(it, it->read(now), now);
            else if (now >= it->next_look())
                settle(it, it->look(now), now);
        }
        if (accepting && n > 0 && fds[1].revents != 0)
            accept_waiting(now);
    }
    // Commands not yet whole are dropped: the server's end is not the peers'
    // fault, and is not said.
    const std::size_t dropped = reading.size();
    held.clear();
    reading.clear();
    std::lock_guard<std::mutex> lock(slots);
    active -= static_cast<unsigned>(dropped);
    idle.notify_all();
}

void server_t::impl::stop() {
    disabled = true;
    wake();
    if (reader.joinable() && reader.get_id() != std::this_thread::get_id())
        reader.join();
}

void server_t::impl::drain() {
    std::unique_lock<std::mutex> lock(slots);
    // Handlers already running finish, unless this is one of them.
    if (serving != this)
        idle.wait(lock, [this] { return active == 0; });
}

server_t::server_t(const std::string& address, const server_limits_t& limits)
    : impl_(boost::make_shared<impl>(address, limits)) {
    impl_->listen_fd = pel_utils::bind_private_unix_socket(impl_->path);
}

server_t::~server_t() {
    disable();
    // No handler may run once its owner has let the server go.
    impl_->drain();
}

void server_t::listen(const handler_t& handler, int mode) {
    impl_->disabled = false;
    impl_->handler = handler;
    if (::listen(impl_->listen_fd, 128) != 0)
        throw socket_error(errno, "listen " + impl_->path);
    ::chmod(impl_->path.c_str(), static_cast<mode_t>(mode));
    const int flags = ::fcntl(impl_->listen_fd, F_GETFL);
    if (flags < 0 || ::fcntl(impl_->listen_fd, F_SETFL, flags | O_NONBLOCK) != 0)
        throw socket_error(errno, "listen " + impl_->path);
    impl_->wake_fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (impl_->wake_fd < 0)
        throw socket_error(errno, "eventfd for " + impl_->path);
    impl* self = impl_.get();
    impl_->reader = std::thread([self] { self->run(); });
}

void server_t::disable() { impl_->stop(); }

} // namespace ipc
} // namespace kavex
