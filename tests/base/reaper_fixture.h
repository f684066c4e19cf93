#pragma once
// A reaper on an io_service thread of its own, as the application object
// runs it, installed as the runners' reaper for the test's duration.
#include <gtest/gtest.h>

#include <thread>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_service.hpp>
#include <boost/make_shared.hpp>

#include "base/kx_cemetery.h"

namespace kavex_test {

class reaper_fixture : public testing::Test {
protected:
    void SetUp() override {
        reaper = boost::make_shared<pel::kx_cemetery_t>(io);
        reaper->start();
        pel::kx_cemetery_t::set_current(reaper);
        io_thread = std::thread([this] { io.run(); });
        io_thread_id = io_thread.get_id();
    }

    // Also after a set-up that failed before the thread ran.
    void TearDown() override {
        pel::kx_cemetery_t::set_current(boost::shared_ptr<pel::kx_cemetery_t>());
        work.reset();
        io.stop();
        if (io_thread.joinable())
            io_thread.join();
        reaper.reset();
    }

    // Never destroyed, as in the program: a runner thread that outlives the
    // test may still hold the reaper, whose signal set needs its io_service.
    boost::asio::io_service& io = *new boost::asio::io_service;
    boost::asio::executor_work_guard<boost::asio::io_service::executor_type> work{io.get_executor()};
    boost::shared_ptr<pel::kx_cemetery_t> reaper;
    std::thread io_thread;
    std::thread::id io_thread_id;
};

} // namespace kavex_test
