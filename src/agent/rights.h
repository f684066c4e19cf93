#pragma once
// The rights the central server grants to this workstation.
#include <cstddef>

namespace pel_rights {

enum rights_enum {
    run_linux_scan = 0,
    change_linux_scan_par = 1,
    run_linux_warlin = 2,
    change_linux_warlin_par = 3,
    stop_linux_warlin = 4,
    standalone_mode = 5,
    rights_enum_size = 6
};

class rights_t {
public:
    // Everything is granted until the agent says otherwise.
    rights_t();

    bool get(rights_enum index) const;

private:
    bool rights_[rights_enum_size];
};

} // namespace pel_rights
