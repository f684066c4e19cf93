#pragma once
// The hand-over of the scanner front end's signals to the GTK thread. Each
// slot runs on the thread that raised the signal, copies its arguments and
// hands them over, in order with the others and in batches (see
// base/batched_handover.h); on the GTK thread they put the results on the
// scan page and the Results page, apply the automatic action chosen for a
// threat, finish cures, count the scan into the statistics and offer the
// scans that waited meanwhile.
#include <cstddef>
#include <string>
#include <vector>

namespace pel_scanner_slots {

// `automatic`: the scan applies the configured action to each threat.
void result_report_async(const std::string& path, const std::vector<std::string>& lines, bool automatic);
// `cured`: the cured content, empty when the daemon could not cure the
// file; `monitor`: the monitor flag the cure was requested with.
void file_cured_async(const std::string& path, const std::vector<std::string>& lines, const std::string& cured,
                      bool monitor);
void scanner_started_async();
void scanner_finished_async(bool terminated);

// Signals handed over whose work on the GTK thread has not yet run to its
// end; any thread. For tests and measurements.
std::size_t waiting();

} // namespace pel_scanner_slots
