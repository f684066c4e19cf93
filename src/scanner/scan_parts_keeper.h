#pragma once
// The parts of scan requests (scan_parts.h) as the command server's threads
// hand them over, kept under a lock, and the requests given up on by a
// watch of their own once nothing more of them came for a while. A request
// of a hundred thousand paths is checked for paths it holds twice, joined
// and given up on off the GTK thread, which gets each request once, whole.
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "scanner/scan_parts.h"

namespace pel {

class scan_parts_keeper_t {
public:
    typedef scan_parts_t::clock_type clock_type;
    // Called on the watch's thread with each request given up on.
    typedef std::function<void(scan_parts_t::cut_short_t)> given_up_t;

    // A request is given up on once it heard nothing new for `quiet`.
    scan_parts_keeper_t(clock_type::duration quiet, given_up_t given_up,
                        const scan_parts_t::limits_t& limits = scan_parts_t::limits_t());
    // Stops the watch; the requests still waiting are dropped unsaid.
    ~scan_parts_keeper_t();
    scan_parts_keeper_t(const scan_parts_keeper_t&) = delete;
    scan_parts_keeper_t& operator=(const scan_parts_keeper_t&) = delete;

    // scan_parts_t::add, on any thread, heard now. The watch starts with the
    // first piece that waits.
    scan_parts_t::outcome_t add(const scan_part_t& part, unsigned piece, unsigned pieces,
                                std::vector<std::string> paths);

    // The first `n` paths of the requests waiting, and how many they hold in
    // all.
    std::vector<std::string> first_waiting_paths(std::size_t n, std::size_t& all) const;

private:
    void watch();

    const clock_type::duration quiet_;
    const given_up_t given_up_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    scan_parts_t parts_;
    bool stopping_ = false;
    std::thread watch_;
};

} // namespace pel
