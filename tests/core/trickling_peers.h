#pragma once
// Peers of the person on the running program's command socket that send a
// good start of a command, then a little now and then, as a peer that means
// to hold the program's connections would: each holds its connection until
// the program gives up on it.
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <string>
#include <thread>
#include <vector>

#include "sockets/ipc_command.h"
#include "tests/core/command_test_support.h"

namespace app_test {

// What each peer sends at once, then how many bytes a second; a peer that
// fell behind (its thread kept from running) catches up, as a peer that
// means to keep its connection would.
struct trickle_t {
    std::size_t start;
    std::size_t bytes_per_s;
};

// More than the program asks of a peer in its first stall period, less than
// a short command may hold, then a byte a second: each is let go for its
// pace at the end of its second period.
const trickle_t short_trickle = {45 * 1024, 1};
// Past the size of a short command at once, then half as fast again as the
// program's floor asks: one the program reads holds its connection for more
// than a minute, until its command is too large; one waiting for its turn
// holds it for good.
const trickle_t large_trickle = {65 * 1024, 12 * 1024};

class trickling_peers_t {
public:
    trickling_peers_t(const std::string& socket, std::size_t count, const trickle_t& how = short_trickle) {
        // Never whole: the peers hold connections, they ask for nothing.
        const std::string command = kavex::ipc::to_archive(
            kavex::ipc::command_t("scan")("args", std::string(kavex::ipc::max_command_bytes - 1024, 'p')));
        for (std::size_t i = 0; i < count; ++i) {
            const int fd = cmdtest::raw_connect(socket);
            if (fd < 0)
                continue;
            cmdtest::send_text(fd, command.substr(0, how.start));
            fds_.push_back(fd);
        }
        trickle_ = std::thread([this, command, how] {
            const auto began = std::chrono::steady_clock::now();
            std::vector<std::size_t> sent(fds_.size(), how.start);
            while (!stop_) {
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
                const auto ms =
                    std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - began)
                        .count();
                const std::size_t due =
                    std::min(how.start + how.bytes_per_s * static_cast<std::size_t>(ms) / 1000, command.size() - 1);
                for (std::size_t i = 0; i < fds_.size(); ++i) {
                    // A peer the program does not read fills its socket and
                    // takes no more for now; one let go takes nothing.
                    while (sent[i] < due) {
                        const ssize_t n =
                            ::send(fds_[i], command.data() + sent[i], due - sent[i], MSG_DONTWAIT | MSG_NOSIGNAL);
                        if (n <= 0)
                            break;
                        sent[i] += static_cast<std::size_t>(n);
                    }
                }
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
