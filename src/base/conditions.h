#pragma once
#include "base/storable_map.h"

namespace pel {

// The user's stored conditions (".condition" in the per-user directory):
// "ESMode" ("0" by default) and "ConfirmQuit" ("1"). Made on the first call,
// kept until exit. GTK thread only.
storable_map_t* conditions();

} // namespace pel
