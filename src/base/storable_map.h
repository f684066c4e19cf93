#pragma once
// A string-to-string map bound to one file (a Boost text archive), loaded
// once when made and written back on request. Copies share one map.
#include <map>
#include <string>

#include <boost/shared_ptr.hpp>

namespace pel {

class storable_map_t {
public:
    typedef std::map<std::string, std::string> map_t;

    // The file's pairs replace the defaults; a missing, empty or damaged
    // file leaves the defaults (a damaged one is logged).
    storable_map_t(const std::string& path, const map_t& defaults);

    map_t& data();

    // Replaces the file as a whole through the writer of state files
    // (temporary file, sync, rename), so a crash or a full disk never leaves
    // it half written, and waits for it (a while at most). A file that
    // cannot be written is logged, the map stays in memory and the writer
    // tries again until the file holds it.
    void store();
    // Whether the last write of the file failed: it then lacks what the map
    // held at the last store until a try succeeds.
    bool store_failed() const;

private:
    class impl;
    boost::shared_ptr<impl> impl_;
};

} // namespace pel
