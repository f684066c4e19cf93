#pragma once
// A second start of the program hands its request to the running instance
// over the command socket instead of starting again.

namespace pel {

class pel_conf_t;

// "show" to the running instance. Failures (no instance listening, a
// time-out) are logged and otherwise ignored.
void forward_show(const pel_conf_t& conf);
// "scan" with the command line's scan paths, or the configured ScanPathes
// when it named none. Failures are logged and otherwise ignored.
void forward_scan(const pel_conf_t& conf);

} // namespace pel
