#ifndef KAVEX_IPC_KX_IO_SERVICE_RUNNER_H
#define KAVEX_IPC_KX_IO_SERVICE_RUNNER_H

#include <boost/asio/io_service.hpp>
#include <boost/noncopyable.hpp>
#include <boost/scoped_ptr.hpp>
#include <boost/shared_ptr.hpp>
#include <boost/thread/thread.hpp>

namespace kavex {
namespace ipc {

// The one io_service of the library with the thread that runs it. Every
// connection holds a shared pointer to it; completion handlers and timers run
// on its thread only.
class io_service_runner_t : private boost::noncopyable {
public:
    static boost::shared_ptr<io_service_runner_t> create();
    static void destroy(io_service_runner_t* runner);

    boost::asio::io_service& get_io_service();

private:
    io_service_runner_t();
    ~io_service_runner_t();

    boost::asio::io_service m_io_service;
    boost::scoped_ptr<boost::asio::io_service::work> m_work;
    boost::scoped_ptr<boost::thread> m_thread;
};

} // namespace ipc
} // namespace kavex

#endif
