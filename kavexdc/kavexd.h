#pragma once
// Shares one private scanning daemon between processes through two lock
// files: a shared "use" lock held by every process that uses the daemon, and
// an exclusive "start" lock that serialises starting and releasing.
#include <memory>
#include <string>

#include "kavexdc/kavexd_process.h"

namespace kavex {
namespace dc {

class kavexd_t {
public:
    enum type_t {
        never_stops = 0,    // the daemon outlives this user
        stops_when_last = 1 // the last user to release stops the daemon
    };

    // base: the use lock's path; the start lock is base followed by ".lock".
    kavexd_t(kavexd_process_t& process, type_t type, const std::string& base);

    // Makes sure the daemon runs and registers this process as a user. The
    // start lock is waited for twice the start's own bound at most.
    void add_ref();
    // Unregisters this process; a user of kind 1 stops the daemon when it is
    // the last one.
    void release();

private:
    struct impl_t;
    std::shared_ptr<impl_t> impl_;
};

} // namespace dc
} // namespace kavex
