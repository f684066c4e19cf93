#pragma once
// The About box of the main form: version, date of the virus bases and the
// number of virus records the scanning daemon knows.

namespace pel {

// Fills the version and bases labels at once; the records label follows
// about three seconds later from a thread of its own, which gives the daemon
// time to come up. GTK thread only; never throws.
void update_about();

} // namespace pel
