#pragma once
// Holds a writer of state files in the middle of its write of one file: the
// new text lies synced beside the file, not renamed over it yet, until the
// test releases it, or, when asked, until the file is given a later state
// (the next hand-over of it waits behind the held one, or something replaced
// the file meanwhile), which is then the one the file must end with. Later
// writes of the file pass.
#include <sys/stat.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>

#include <boost/function.hpp>

#include "base/state_writer.h"

namespace kavex_test {

class state_writer_hold_t {
public:
    state_writer_hold_t(pel::state_writer_t& writer, const std::string& path, bool until_later_state = false)
        : writer_(writer), state_(std::make_shared<state_t>(writer, path, until_later_state)) {
        // The writer takes its copy of the hook at the start of a write and
        // may call it after this object is gone: the hook holds the state.
        const std::shared_ptr<state_t> state = state_;
        writer.set_before_rename([state](const std::string& p) {
            if (p == state->path)
                state->pass();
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
        std::unique_lock<std::mutex> lock(state_->mutex);
        return state_->changed.wait_for(lock, std::chrono::seconds(60), [this] { return state_->held; });
    }
    bool is_held() {
        std::lock_guard<std::mutex> lock(state_->mutex);
        return state_->held && !state_->released;
    }
    void release() {
        std::lock_guard<std::mutex> lock(state_->mutex);
        state_->released = true;
        state_->changed.notify_all();
    }

private:
    struct state_t {
        state_t(pel::state_writer_t& w, const std::string& p, bool u) : writer(w), path(p), until_later_state(u) {}

        // The file's inode, 0 when there is none.
        ino_t inode() const {
            struct stat st;
            return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
        }

        // On the writer's thread, which is unlocked during its write: asking
        // it how many hand-overs of the file are under way is safe here.
        void pass() {
            const ino_t before = inode();
            std::unique_lock<std::mutex> lock(mutex);
            held = true;
            changed.notify_all();
            while (!released) {
                changed.wait_for(lock, std::chrono::milliseconds(5));
                if (until_later_state && (writer.under_way(path) >= 2 || inode() != before))
                    released = true;
            }
        }

        pel::state_writer_t& writer;
        const std::string path;
        const bool until_later_state;
        std::mutex mutex;
        std::condition_variable changed;
        bool held = false;
        bool released = false;
    };

    pel::state_writer_t& writer_;
    std::shared_ptr<state_t> state_;
};

} // namespace kavex_test
