#pragma once
// Waits for something that another thread or process brings about.
#include <chrono>
#include <functional>
#include <thread>

namespace kavex_test {

// Polls `done` until it holds; false once `deadline` has passed without it.
// The deadline only turns a hang into a failed test (a busy two-core machine
// may need much of it): no test depends on how soon the condition comes.
inline bool eventually(const std::function<bool()>& done,
                       std::chrono::milliseconds deadline = std::chrono::seconds(120)) {
    const auto until = std::chrono::steady_clock::now() + deadline;
    while (!done()) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

} // namespace kavex_test
