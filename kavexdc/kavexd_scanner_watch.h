#pragma once
// The watch of a daemon gone silent under a scan (see watch_thread).
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <list>
#include <mutex>

#include "kavexdc/kavexd_connector.h"
#include "kavexdc/kavexd_scanner.h"

// The requests of one scan in flight, for its probe: when one has run long,
// the probe asks the daemon whether it still answers at all, and if not
// breaks them off so that their files wait for the daemon's return. Each
// scanning thread has a slot for the life of its connection; a request only
// stamps it, without a lock.
struct kavexd_scanner_t::watch_t {
    struct slot_t {
        explicit slot_t(kavexd_connector_t& c) : connector(&c), since_us(0) {}
        kavexd_connector_t* connector;
        // Steady-clock microseconds the request in flight began; 0: none.
        std::atomic<int64_t> since_us;
    };
    std::mutex mutex;
    std::list<slot_t*> slots;
    bool done = false;
    std::condition_variable done_cv;

    static int64_t now_us() {
        return std::chrono::duration_cast<std::chrono::microseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }

    // A scanning thread's slot, from its connection's opening to its end.
    class registration_t {
    public:
        registration_t(watch_t& w, kavexd_connector_t& c) : watch_(w), slot_(c) {
            std::lock_guard<std::mutex> lock(watch_.mutex);
            watch_.slots.push_back(&slot_);
        }
        ~registration_t() {
            std::lock_guard<std::mutex> lock(watch_.mutex);
            watch_.slots.remove(&slot_);
        }
        registration_t(const registration_t&) = delete;
        registration_t& operator=(const registration_t&) = delete;
        slot_t& slot() { return slot_; }

    private:
        watch_t& watch_;
        slot_t slot_;
    };

    // Stamps a request for the lifetime of the guard.
    class in_flight_t {
    public:
        explicit in_flight_t(slot_t& s) : slot_(s) { slot_.since_us.store(now_us(), std::memory_order_relaxed); }
        ~in_flight_t() { slot_.since_us.store(0, std::memory_order_relaxed); }
        in_flight_t(const in_flight_t&) = delete;
        in_flight_t& operator=(const in_flight_t&) = delete;

    private:
        slot_t& slot_;
    };
};
