#pragma once
// The hand-over of the scanner front end's signals to the GTK thread. Each
// slot runs on the thread that raised the signal, copies its arguments and
// hands them over, in order with the others and in batches (see
// base/batched_handover.h); on the GTK thread they put the results on the
// scan page and the Results page, apply the automatic action chosen for a
// threat, finish cures, count the scan into the statistics and offer the
// scans that waited meanwhile.
#include <cstddef>

#include <gtk/gtk.h>

namespace pel {
class pel_conf_t;
class pel_scanner_t;
class results_t;
class sc_panel_t;
class sc_results_t;
} // namespace pel

namespace pel_scanner_slots {

// What the slots act on, on the GTK thread. Every object outlives the
// scanner's connections.
struct targets_t {
    pel::pel_scanner_t* scanner;
    // The scanner settings: the automatic actions and the scans that waited.
    const pel::pel_conf_t* conf;
    pel::sc_panel_t* panel;
    pel::sc_results_t* page;
    // The Results page.
    pel::results_t* results;
    // The parent of the question about the scans that waited.
    GtkWindow* main_window;
};

// Connects the slots to the four signals of `targets.scanner`.
void connect(const targets_t& targets);

// Signals handed over whose work on the GTK thread has not yet run to its
// end; any thread. For tests and measurements.
std::size_t waiting();

} // namespace pel_scanner_slots
