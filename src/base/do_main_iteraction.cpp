/*
 * Hands out one shared flags object, built on first call.
 */
#include "base/do_main_iteraction.h"

namespace pel {

do_main_iteraction_t* do_main_iteraction_t::instance() {
    static do_main_iteraction_t the_instance;
    return &the_instance;
}

} // namespace pel
