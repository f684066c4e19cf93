#pragma once
// Runs a child program from an argument vector (searched in PATH, never
// through a shell) beside the dialog's main loop, optionally feeding its
// standard input, and captures what it writes. The window stays responsive
// meanwhile: one run at a time, on a thread of its own whose result comes
// back through the main loop, bounded, and stopped as a whole when the user
// cancels.
#include <functional>
#include <string>
#include <vector>

#include <glib.h>

namespace hubsetup {

// A GLib child set-up: the dialog ignores SIGPIPE for itself, its children
// start with every signal at its default and none blocked.
void default_signals_in_child(gpointer);

struct command_result_t {
    // False when no child could be started; `failure` then says why.
    bool started = false;
    // Set when the run did not do its work whatever its status says: not
    // started, not watched to its end, or stopped at its bound.
    std::string failure;
    // Raw wait status.
    int status = 0;
    std::string out;
    std::string err;
};

typedef std::function<void(const command_result_t&)> command_done_t;

// Starts the run and returns at once; `done` is called from the main loop
// when it is over (also when nothing could be started, or the program could
// not be executed: the reason is the failure), and may start the next run.
// The child runs in a process group of its own, with every signal at its
// default and none blocked. `input`, when given, is written to its standard
// input, which is then closed; a child that stops reading early makes the
// run fail with the system's text (EPIPE), not the dialog die. Without input
// the child reads /dev/null. When `bound_ms` (0: none) passes first, the
// whole group is killed and the run fails. The child's exit ends the capture
// even when a grandchild keeps its output open. A wait that fails fails the
// run with the system's text. Only one run at a time: a run still going is
// stopped first.
void start_command(const std::vector<std::string>& argv, const std::string* input, unsigned int bound_ms,
                   command_done_t done);

// A run is going (its `done` has not been called yet).
bool command_running();

// Stops the run that is going, if any: its process group is killed, the
// child waited for (a moment at most), and its `done` never called.
void stop_command();

// The bound of a run that fully takes `full_ms`. A staged build (tests, demo
// runs) lets KAVEX_TEST_HUBSETUP_BOUND_MS shorten it, never lengthen it.
unsigned int run_bound_ms(unsigned int full_ms);

// The argument vector joined by blanks, as people read it in messages.
std::string command_text(const std::vector<std::string>& argv);

// Why a finished run counts as failed: its failure, else its error text,
// else its exit status. Empty for a run that ended with status 0.
std::string failure_text(const command_result_t& result);

} // namespace hubsetup
