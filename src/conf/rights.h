#pragma once
// The rights the central server grants to this workstation.
#include <cstddef>
#include <map>
#include <vector>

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
    // From the agent's answer (right id to granted). A right the answer does
    // not mention stays granted; ids this program does not ask for are ignored.
    explicit rights_t(const std::map<unsigned int, bool>& received);

    bool get(rights_enum index) const;

    // The ids to ask the agent for, in index order.
    static std::vector<unsigned int> get_request();

private:
    bool rights_[rights_enum_size];
};

// The name of a right in log lines ("run_linux_scan", ...).
const char* right_name(rights_enum index);

} // namespace pel_rights
