#pragma once
// Holds a writer of state files in the middle of its write of one file: the
// new text lies synced beside the file, not renamed over it yet, until the
// test releases it. Later writes of the file pass.
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>

#include "base/state_writer.h"

namespace kavex_test {

class state_writer_hold_t {
public:
    state_writer_hold_t(pel::state_writer_t& writer, const std::string& path) : writer_(writer) {
        writer.set_before_rename([this, path](const std::string& p) {
            if (p == path)
                pass();
        });
    }
    ~state_writer_hold_t() {
        release();
        writer_.set_before_rename(boost::function<void(const std::string&)>());
    }
    state_writer_hold_t(const state_writer_hold_t&) = delete;
    state_writer_hold_t& operator=(const state_writer_hold_t&) = delete;

    // The write is held now. The bound only turns a hang into a failure.
    bool held() {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(60), [this] { return held_; });
    }
    bool is_held() {
        std::lock_guard<std::mutex> lock(mutex_);
        return held_ && !released_;
    }
    void release() {
        std::lock_guard<std::mutex> lock(mutex_);
        released_ = true;
        changed_.notify_all();
    }

private:
    void pass() {
        std::unique_lock<std::mutex> lock(mutex_);
        held_ = true;
        changed_.notify_all();
        changed_.wait(lock, [this] { return released_; });
    }

    pel::state_writer_t& writer_;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool held_ = false;
    bool released_ = false;
};

} // namespace kavex_test
