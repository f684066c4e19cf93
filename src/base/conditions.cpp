/*
 * Gives every caller the same static map, loaded from the per-user file with two defaults.
 */
#include "base/conditions.h"

#include "base/values.h"

namespace pel {

storable_map_t* conditions() {
    static const storable_map_t::map_t defaults = {{"ESMode", "0"}, {"ConfirmQuit", "1"}};
    static storable_map_t stored(values::kavex_dir() + "/.condition", defaults);
    return &stored;
}

} // namespace pel
