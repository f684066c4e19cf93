#include "scanner/pel_timer.h"

namespace pel {

void pel_timer_t::reset() {
    accumulated_ = 0;
    start_ = cur_time();
}

void pel_timer_t::start() {
    if (running_)
        return;
    start_ = cur_time();
    running_ = true;
}

void pel_timer_t::stop() {
    if (!running_)
        return;
    accumulated_ += cur_time() - start_;
    running_ = false;
}

int64_t pel_timer_t::get() const { return running_ ? accumulated_ + (cur_time() - start_) : accumulated_; }

time_t pel_timer_t::cur_time() const { return ::time(nullptr); }

} // namespace pel
