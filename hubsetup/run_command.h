#pragma once
// Runs a child program from an argument vector (searched in PATH, never
// through a shell) to its end, optionally feeding its standard input, and
// captures what it writes. The dialog waits for it on its one thread.
#include <poll.h>

#include <string>
#include <vector>

#include <glib.h>

namespace hubsetup {

// A GLib child set-up: the dialog ignores SIGPIPE for itself, its children
// get the usual default back.
void restore_sigpipe(gpointer);

struct command_result_t {
    // False when no child could be started; `failure` then says why.
    bool started = false;
    std::string failure;
    // Raw wait status.
    int status = 0;
    std::string out;
    std::string err;
};

// `input`, when given, is written to the child's standard input, which is
// then closed; a child that stops reading early makes the run fail with the
// system's text (EPIPE), not the dialog die. Without input the child reads
// /dev/null. A positive `timeout_seconds` bounds the whole run: a child still
// running then is killed and the run fails. The child's exit ends the
// capture even when a grandchild keeps its output open. A wait that fails
// fails the run with the system's text; a child that can no longer be
// watched is killed, and every child is waited for.
command_result_t run_command(const std::vector<std::string>& argv, const std::string* input = nullptr,
                             int timeout_seconds = 0);

// Puts another poll(2) in place of the system's for the runs that follow
// (null: the system's again). A test's way to make the wait fail, which the
// system does only when short of memory.
typedef int (*poll_function_t)(pollfd*, nfds_t, int);
void set_poll_function(poll_function_t poll);

// The argument vector joined by blanks, as people read it in messages.
std::string command_text(const std::vector<std::string>& argv);

// Why a finished run counts as failed: its error text, else its exit status.
// Empty for a run that ended with status 0.
std::string failure_text(const command_result_t& result);

} // namespace hubsetup
