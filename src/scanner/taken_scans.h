#pragma once
// The scan requests the command socket handed over, on their way to the GTK
// thread, which takes all that wait in one job: however many peers send,
// one job at a time waits for it, and a quit queued behind that job is not
// held back by a queue of others. What waits here and in the scanner's own
// queue together is bounded, in paths and bytes: a request beyond it is
// refused, and the job says so. Any thread.
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace pel {

class taken_scans_t {
public:
    struct limits_t {
        std::size_t paths;
        std::size_t bytes;
    };
    // The paths and bytes already waiting further on (the scanner's queue).
    typedef std::function<std::pair<std::size_t, std::size_t>()> waiting_t;

    taken_scans_t(const limits_t& limits, waiting_t waiting_beyond);

    struct request_t {
        std::shared_ptr<const std::vector<std::string>> paths;
        // What the journal is to say with it ("" for nothing).
        std::string said;
    };
    // A request and what the journal is to say with it: the words go
    // whatever becomes of the paths. True when nothing waited to be taken
    // before: the owner queues the job that takes it.
    bool add(std::vector<std::string> paths, const std::string& said = std::string());

    struct taken_t {
        std::vector<request_t> requests;
        // The first paths refused since the last take, and how many were.
        std::vector<std::string> refused_first;
        std::size_t refused = 0;
    };
    // All that waits, oldest first; the next add asks for a job again.
    taken_t take();

    // The first `n` paths waiting, and how many there are in all.
    std::vector<std::string> first_waiting_paths(std::size_t n, std::size_t& all) const;

private:
    const limits_t limits_;
    const waiting_t waiting_beyond_;
    mutable std::mutex mutex_;
    taken_t waiting_;
    std::size_t paths_ = 0;
    std::size_t bytes_ = 0;
    bool job_queued_ = false;
};

} // namespace pel
