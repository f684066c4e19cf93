#ifndef KAVEX_TESTS_IPC_KX_WAIT_FOR_H
#define KAVEX_TESTS_IPC_KX_WAIT_FOR_H

#include <chrono>
#include <functional>
#include <thread>

// Polls a condition that another thread or process makes true; gives up
// after a generous bound so that a broken build fails instead of hanging.
inline bool WaitFor(const std::function<bool()>& condition)
{
    for (int i = 0; i < 3000; ++i) {
        if (condition())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return condition();
}

#endif
