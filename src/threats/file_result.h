#pragma once
// The record of one detected or handled object, as it travels from the
// scanner or the monitor to the result lists, the statistics and the file
// actions.
#include <cstdint>
#include <string>

#include "threats/ipc_types.h"

namespace pel {

class file_result_t {
public:
    enum event_src_t : std::int32_t {
        // Records read back from a result list: the origin is not kept.
        src_unknown = 0,
        src_scanner = 1,
        src_monitor = 2,
    };

    file_result_t() = default;
    file_result_t(const std::string& path, event_src_t source, const std::string& report, std::int64_t time,
                  kavex::ipc::action_status_t action_status)
        : path(path), source(source), report(report), time(time), action_status(action_status) {}

    bool operator==(const file_result_t& o) const {
        return path == o.path && source == o.source && report == o.report && time == o.time &&
               action_status == o.action_status;
    }

    std::string path;
    event_src_t source = src_unknown;
    // The daemon's report lines, each ending in a line feed.
    std::string report;
    // Seconds since the epoch; -1 shows no time.
    std::int64_t time = 0;
    kavex::ipc::action_status_t action_status = kavex::ipc::action_status_nothing;
};

} // namespace pel
