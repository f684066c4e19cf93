/*
 * Holds six rights flags, all granted at construction; get asserts the index is in range.
 */
#include "agent/rights.h"

#include <cassert>

namespace pel_rights {

rights_t::rights_t() {
    for (bool& r : rights_)
        r = true;
}

bool rights_t::get(rights_enum index) const {
    assert(index >= 0 && index < rights_enum_size);
    return rights_[index];
}

} // namespace pel_rights
