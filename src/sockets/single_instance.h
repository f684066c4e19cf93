#pragma once
// A second start of the program hands its request to the running instance
// over the command socket instead of starting again.
#include <functional>

namespace pel {

class pel_conf_t;

// The running instance's command socket is the configured PelSocket, or the
// packaged one ("local:" and values::pel_socket()) when the settings hold no
// local address (they could not be read, or were edited by hand).
//
// "show" to the running instance. Failures (no instance listening, a
// time-out) are logged and otherwise ignored.
void forward_show(const pel_conf_t& conf);
// "scan" with the command line's scan paths, or the configured ScanPathes
// when it named none: in as many commands as the instance's limit on one
// command needs (a selection of thousands of files in the file manager), in
// order. Each goes at the instance's pace and is tried again until the
// instance takes it: a try ends when the instance took nothing of it for five
// minutes, and no try begins later than half a minute after the first; one
// it never takes is logged. Commands of
// one start are one request (base/scan_part.h): the pieces of its part, or
// of a part of its own when the start came whole and needs more than one.
void forward_scan(const pel_conf_t& conf);

// A second start's whole hand-over: "show", then "scan" when the command line
// asked for one. The instance that holds the pid-file lock may have taken it
// a moment ago and still be starting: its command socket opens only at the
// end of its start-up. So "show" is tried again until the socket takes it,
// for a bounded time (half a minute), and a socket that never does is logged
// as any failed forward; the scan then gets one try. Once "show" is taken,
// the scan goes as forward_scan sends it. Between tries `take_over` tries to
// take the lock: an instance that ended before it listened leaves it free,
// and this start, once it holds it, goes on as the instance. False then, with
// nothing forwarded; true once the request was handed over (or could not
// be).
bool forward_request(const pel_conf_t& conf, const std::function<bool()>& take_over);

} // namespace pel
