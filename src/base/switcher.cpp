/*
 * Sets a flag for a guard's lifetime, and throws while the dependency's flag is set.
 */
#include "base/switcher.h"

namespace pel {

switcher_t::switcher_t(active_t& own, active_t& dependency) : own_(own), dependency_(dependency) {
    if (dependency_.value)
        throw switcher_except_t();
    own_.value = true;
}

switcher_t::~switcher_t() { own_.value = false; }

} // namespace pel
