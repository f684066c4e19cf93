#pragma once
// Peers of the person on the running program's command socket that send a
// good start of a command, then a byte now and then, as a peer that means to
// hold the program's connections would: each holds its connection until the
// program gives up on its pace.
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <string>
#include <thread>
#include <vector>

#include "sockets/ipc_command.h"
#include "tests/core/command_test_support.h"

namespace app_test {

class trickling_peers_t {
public:
    trickling_peers_t(const std::string& socket, std::size_t count) {
        const std::string command =
            kavex::ipc::to_archive(kavex::ipc::command_t("scan")("args", std::string(200 * 1024, 'p')));
        // More than the program asks of a peer in its first stall period,
        // less than a short command may hold: a byte a second goes on from
        // the second period.
        const std::size_t start = 45 * 1024;
        for (std::size_t i = 0; i < count; ++i) {
            const int fd = cmdtest::raw_connect(socket);
            if (fd < 0)
                continue;
            cmdtest::send_text(fd, command.substr(0, start));
            fds_.push_back(fd);
        }
        trickle_ = std::thread([this, command, start] {
            for (std::size_t at = start; at < command.size(); ++at) {
                for (int tenth = 0; tenth < 10; ++tenth) {
                    if (stop_)
                        return;
                    std::this_thread::sleep_for(std::chrono::milliseconds(100));
                }
                for (int fd : fds_)
                    cmdtest::send_text(fd, command.substr(at, 1));
            }
        });
    }
    ~trickling_peers_t() {
        stop_ = true;
        trickle_.join();
        for (int fd : fds_)
            ::close(fd);
    }
    trickling_peers_t(const trickling_peers_t&) = delete;
    trickling_peers_t& operator=(const trickling_peers_t&) = delete;

    std::size_t count() const { return fds_.size(); }

    // How many the program has not closed yet.
    std::size_t connected() const {
        std::size_t open = 0;
        for (int fd : fds_) {
            pollfd p = {fd, POLLIN, 0};
            if (::poll(&p, 1, 0) == 0)
                ++open;
        }
        return open;
    }

    // Whether the program closed every one (within a bound that only bounds
    // a failure).
    bool all_closed() const {
        for (int fd : fds_)
            if (!cmdtest::peer_closes(fd))
                return false;
        return true;
    }

private:
    std::vector<int> fds_;
    std::atomic<bool> stop_{false};
    std::thread trickle_;
};

} // namespace app_test
