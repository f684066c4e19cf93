#include "ipc/kx_io_service_runner.h"

#include <csignal>

namespace kavex {
namespace ipc {

namespace {

// Writing to a connection whose peer has gone must give EPIPE, not kill the
// process. A handler or disposition the program chose itself is left alone.
void IgnoreSigpipeUnlessHandled()
{
    struct sigaction current;
    if (sigaction(SIGPIPE, nullptr, &current) == 0 && current.sa_handler == SIG_DFL &&
        !(current.sa_flags & SA_SIGINFO)) {
        struct sigaction ignore = {};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        sigaction(SIGPIPE, &ignore, nullptr);
    }
}

} // namespace

boost::shared_ptr<io_service_runner_t> io_service_runner_t::create()
{
    IgnoreSigpipeUnlessHandled();
    return boost::shared_ptr<io_service_runner_t>(new io_service_runner_t, &io_service_runner_t::destroy);
}

void io_service_runner_t::destroy(io_service_runner_t* runner) { delete runner; }

io_service_runner_t::io_service_runner_t()
    : m_work(new boost::asio::io_service::work(m_io_service)),
      m_thread(new boost::thread([this] { m_io_service.run(); }))
{
}

io_service_runner_t::~io_service_runner_t()
{
    m_work.reset();
    m_thread->join();
    m_thread.reset();
}

boost::asio::io_service& io_service_runner_t::get_io_service() { return m_io_service; }

} // namespace ipc
} // namespace kavex
