#pragma once
// What a child process writes to a pipe, collected by a thread of its own
// until every writer has closed the pipe, or until it is destroyed: a daemon
// the child started may hold the pipe for good; waits end at a deadline that
// only bounds a failure.
#include <poll.h>
#include <unistd.h>

#include <atomic>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace pel_test {

class child_output_t {
public:
    child_output_t() = default;
    // The child must be gone by now; what else still holds the pipe is
    // not waited for.
    ~child_output_t() {
        stop_ = true;
        if (reader_.joinable())
            reader_.join();
    }
    child_output_t(const child_output_t&) = delete;
    child_output_t& operator=(const child_output_t&) = delete;

    // Reads from `fd`, the pipe's read end, which it closes at the end.
    void start(int fd) {
        reader_ = std::thread([this, fd] { read_from(fd); });
    }

    // Waits until `seen` holds of what was written so far; false when the
    // writers closed the pipe (or the deadline passed) first.
    bool wait_until(const std::function<bool(const std::string&)>& seen, std::chrono::seconds deadline) {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait_for(lock, deadline, [&] { return seen(text_) || ended_; });
        return seen(text_);
    }

    std::string text() {
        std::lock_guard<std::mutex> lock(mutex_);
        return text_;
    }

private:
    void read_from(int fd) {
        char buf[4096];
        while (!stop_) {
            pollfd p = {fd, POLLIN, 0};
            const int ready = ::poll(&p, 1, 100);
            if (ready == 0 || (ready < 0 && errno == EINTR))
                continue;
            const ssize_t n = ready > 0 ? ::read(fd, buf, sizeof buf) : -1;
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            std::lock_guard<std::mutex> lock(mutex_);
            text_.append(buf, static_cast<size_t>(n));
            changed_.notify_all();
        }
        {
            std::lock_guard<std::mutex> lock(mutex_);
            ended_ = true;
            changed_.notify_all();
        }
        ::close(fd);
    }

    std::thread reader_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::string text_;
    bool ended_ = false;
    std::atomic<bool> stop_{false};
};

} // namespace pel_test
