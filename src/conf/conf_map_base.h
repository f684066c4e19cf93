#pragma once
// Storage shared by the INI back end and the agent layer.
#include "conf/conf_map_if.h"

namespace pel {

class conf_map_base : public conf_map_if {
public:
    const storage_t& get_storage() const override { return storage_; }

protected:
    ~conf_map_base() = default;

    // Ordered by byte-wise comparison of the paths.
    storage_t storage_;
};

} // namespace pel
