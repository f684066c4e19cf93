#pragma once
// The scans the command socket hands over (a second start's, the file
// manager's starts'), taken on the command server's threads: their paths
// become local paths there, the parts of a request wait there until it is
// whole, and the GTK thread takes the requests that wait in one job, to scan
// each as request_scan scans one (start_scanning_pathes.h), with the
// configured exclusions and automatic actions off. A pick of a hundred
// thousand files costs the GTK thread no step per path before it reaches the
// scanner, and however many requests peers send, one job waits for them: a
// quit queued behind it is not held back. What waits for the scanner is
// bounded (scanner/taken_scans.h): a request beyond it is refused, and the
// journal says which files are not scanned.
#include <cstddef>
#include <string>
#include <vector>

#include "base/scan_part.h"

namespace pel {

// A request that came in one command. Any thread.
void take_scan(std::vector<std::string> paths);

// Piece `piece` of `pieces` of one part of a request that came in several
// commands (base/scan_part.h: a pick the file manager sent in several
// starts, or one start's paths, more than one command carries): kept until
// the request is whole, then scanned as one, each path once. When no part of
// it came for a while (40 s) the request is scanned as far as it came, and
// the journal says how many files of it were not scanned. A piece of no
// request waiting (one that ended, or one that does not agree with its other
// parts) is scanned as a request of its own; one that would make the
// requests waiting hold more than they may (scanner/scan_parts.h) is refused
// and said in the log, and counts as a piece that never came. Any thread.
void take_scan_part(const scan_part_t& part, unsigned piece, unsigned pieces, std::vector<std::string> paths);

// The first `n` paths of the requests not yet handed to the scanner, whole
// or in parts, and how many there are in all. Any thread.
std::vector<std::string> first_waiting_command_paths(std::size_t n, std::size_t& all);

} // namespace pel
