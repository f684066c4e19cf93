/*
 * Records every signal a pel_scanner_t emits, together with the thread that emitted it, so tests
 * can check which thread delivered what. The constructor connects lambdas that hold `this`, so the
 * recorder must stay at its address while the scanner can still emit. Reports and cures go into
 * vectors under one mutex and are read back as copies. The start and finish counts are atomics
 * that tests can poll without the lock.
 */
#pragma once
// Everything a scanner front end emits, with the thread it came on.
#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "scanner/pel_scanner.h"

struct report_t {
    std::string path;
    std::vector<std::string> lines;
    bool automatic;
    std::thread::id thread;
};

struct cured_t {
    pel::cure_outcome_t outcome;
    std::thread::id thread;
};

class scanner_events_t {
public:
    explicit scanner_events_t(pel::pel_scanner_t& s) {
        s.result_report.connect(
            [this](const std::string& p, const std::vector<std::string>& l, bool a, const pel::scanned_file_t&) {
                std::lock_guard<std::mutex> lock(mutex_);
                reports_.push_back({p, l, a, std::this_thread::get_id()});
            });
        s.file_cured.connect([this](const pel::cure_outcome_t& o) {
            std::lock_guard<std::mutex> lock(mutex_);
            cured_.push_back({o, std::this_thread::get_id()});
        });
        s.scanner_started.connect([this] { ++started; });
        s.scanner_finished.connect([this] {
            std::lock_guard<std::mutex> lock(mutex_);
            // Stored before the count moves, so once a poll sees `finished` rise, the thread id is
            // already there.
            finished_thread_ = std::this_thread::get_id();
            ++finished;
        });
    }

    std::vector<report_t> reports() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return reports_;
    }
    std::vector<cured_t> cured() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return cured_;
    }
    std::thread::id finished_thread() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return finished_thread_;
    }

    std::atomic<int> started{0};
    std::atomic<int> finished{0};

private:
    mutable std::mutex mutex_;
    std::vector<report_t> reports_;
    std::vector<cured_t> cured_;
    std::thread::id finished_thread_;
};
