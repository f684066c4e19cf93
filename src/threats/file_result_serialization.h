#pragma once
// Boost archives of result records: path, source, report, time, action
// status, the numbers as integers. Include where an archive is written or
// read.
#include <cstdint>
#include <stdexcept>
#include <string>

#include <boost/serialization/string.hpp>

#include "threats/file_result.h"

namespace pel {

template <class Archive>
void serialize(Archive& ar, file_result_t& r, const unsigned int /*version*/) {
    std::int32_t source = r.source;
    long time = static_cast<long>(r.time);
    std::int32_t status = r.action_status;
    ar& r.path& source& r.report& time& status;
    if (Archive::is_loading::value) {
        // A damaged file must not bring numbers the rest of the program has
        // no words or icons for.
        if (source < file_result_t::src_unknown || source > file_result_t::src_monitor || status < 0 ||
            status > kavex::ipc::action_status_max)
            throw std::runtime_error("invalid result record " + std::to_string(source) + "/" + std::to_string(status));
        r.source = static_cast<file_result_t::event_src_t>(source);
        r.time = time;
        r.action_status = static_cast<kavex::ipc::action_status_t>(status);
    }
}

} // namespace pel
