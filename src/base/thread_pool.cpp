/*
 * Runs one Boost.Asio io_service on a fixed set of threads; each posted job is run by whichever
 * thread is free.
 */
#include "base/thread_pool.h"

#include <exception>

#include <boost/asio/io_service.hpp>
#include <boost/make_shared.hpp>
#include <boost/thread/thread.hpp>

namespace pel {

class thread_pool_t::impl {
public:
    explicit impl(std::size_t n) : size_(n), work_(service_) {
        for (std::size_t i = 0; i < size_; ++i)
            threads_.create_thread([this] { service_.run(); });
    }

    ~impl() {
        // Queued jobs are dropped; a job already running completes.
        service_.stop();
        try {
            threads_.join_all();
        } catch (const std::exception&) {
        }
    }

    void post(const boost::function<void()>& job) { service_.post(job); }

private:
    std::size_t size_;
    boost::asio::io_service service_;
    // This keeps run() from returning while the queue is empty. It must be declared after
    // service_, which it is built from.
    boost::asio::io_service::work work_;
    boost::thread_group threads_;
};

thread_pool_t::thread_pool_t(std::size_t n) : impl_(boost::make_shared<impl>(n)) {}

thread_pool_t::~thread_pool_t() = default;

void thread_pool_t::post(const boost::function<void()>& job) { impl_->post(job); }

} // namespace pel
