#pragma once
// A road whose scan request is too large for one command, and must still be
// one request: one scan, one end, no question about scans waiting between its
// commands. Judged from the stand-in daemon's record of requests, the journal
// and the program's log, answering yes to each question about scans waiting
// as a person would.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include <sys/stat.h>

#include "road.h"

namespace endtoend {

// The program's questions carry an empty title. The mnemonic of their OK
// button answers yes.
inline const char* const question_title = "^$";
inline const std::vector<std::string> question_keys = {"alt+o"};

class one_request_test_t : public road_test_t {
protected:
    // How many times `text` stands in `haystack`.
    static size_t count_of(const std::string& haystack, const std::string& text) {
        size_t n = 0;
        for (size_t at = haystack.find(text); at != std::string::npos; at = haystack.find(text, at + 1))
            ++n;
        return n;
    }
    // How many times `text` stands in the log.
    size_t logged_count(const std::string& text) const { return count_of(pel_test::read_file(log_file()), text); }
    // How many scans the journal says ended.
    size_t scans_finished() const { return count_of(kept(".journal"), "Scanning finished"); }

    // Waits until the journal holds `scans` ends of scans, answering yes to
    // each question about waiting scans; the number of questions asked. A
    // pick of a hundred thousand files takes half an hour to scan on two
    // cores shared with seven other tests and a build: the wait gives up only
    // once neither the program's log (a line for every path the walk queues)
    // nor the daemon's record of what it was asked grew for five minutes.
    size_t wait_for_scans(size_t scans) {
        size_t answered = 0;
        off_t logged = -1;
        auto moved = std::chrono::steady_clock::now();
        bool finished = false;
        for (;;) {
            // Each look reads the log, a line for every path scanned.
            std::this_thread::sleep_for(std::chrono::seconds(2));
            if (logged_count(waiting_question) > answered)
                for (const std::string& question : display_t::windows(question_title)) {
                    display_t::keys(question, question_keys);
                    answered = logged_count(waiting_question);
                }
            if ((finished = scans_finished() >= scans))
                break;
            // The walk logs every path as it queues it; the daemon's record
            // grows with every file it is asked about.
            struct stat log, asked;
            const off_t now_logged = (::stat(log_file().c_str(), &log) == 0 ? log.st_size : 0) +
                                     (::stat(home_.requests().c_str(), &asked) == 0 ? asked.st_size : 0);
            if (now_logged != logged) {
                logged = now_logged;
                moved = std::chrono::steady_clock::now();
            } else if (std::chrono::steady_clock::now() - moved > std::chrono::minutes(5)) {
                break;
            }
        }
        EXPECT_TRUE(finished) << "the scans did not finish: nothing moved for five minutes";
        return logged_count(waiting_question);
    }

    // How many times the daemon was asked for each of the files `stem` and
    // the number from `first` to `first + count - 1`.
    std::vector<unsigned> times_asked(const std::string& stem, unsigned long first, size_t count) const {
        std::vector<unsigned> times(count, 0);
        const std::string requests = pel_test::read_file(home_.requests());
        for (size_t at = requests.find(stem); at != std::string::npos; at = requests.find(stem, at + 1)) {
            const unsigned long n = std::strtoul(requests.c_str() + at + stem.size(), nullptr, 10);
            if (n >= first && n < first + count)
                ++times[n - first];
        }
        return times;
    }

    const char* const waiting_question = "question asked: Have unporcessed scannings";
};

} // namespace endtoend
