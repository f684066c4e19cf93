/*
 * Pairs each rights_enum index with the server's id and its log name in one table that every
 * method reads. get_request sends the ids in table order, the map constructor looks each id up in
 * the answer, and get and right_name index the flags and the names.
 */
#include "conf/rights.h"

#include <cassert>

namespace pel_rights {

namespace {

struct right_info_t {
    unsigned int id;
    const char* name;
};

// Indexed by rights_enum. The ids are the server's and not consecutive.
const right_info_t rights_table[rights_enum_size] = {
    {47, "run_linux_scan"},          {48, "change_linux_scan_par"}, {50, "run_linux_warlin"},
    {51, "change_linux_warlin_par"}, {52, "stop_linux_warlin"},     {54, "standalone_mode"},
};

} // namespace

rights_t::rights_t() {
    for (bool& r : rights_)
        r = true;
}

rights_t::rights_t(const std::map<unsigned int, bool>& received) {
    for (int i = 0; i < rights_enum_size; ++i) {
        const auto found = received.find(rights_table[i].id);
        // For example, {47: false, 99: true} refuses only run_linux_scan, and an empty map grants
        // all six.
        rights_[i] = found == received.end() || found->second;
    }
}

bool rights_t::get(rights_enum index) const {
    assert(index >= 0 && index < rights_enum_size);
    return rights_[index];
}

std::vector<unsigned int> rights_t::get_request() {
    std::vector<unsigned int> ids;
    for (const right_info_t& r : rights_table)
        ids.push_back(r.id);
    return ids;
}

const char* right_name(rights_enum index) {
    assert(index >= 0 && index < rights_enum_size);
    return rights_table[index].name;
}

} // namespace pel_rights
