#pragma once
// X session management: the program joins the desktop's session so that the
// session manager brings it back, hidden in the tray, in the next session,
// and can end it at logout.
namespace pel {

// Joins the session of the session manager named by the environment, offering
// the id of the previous run (set_session_id). Without a session manager the
// failure is logged and the program runs on without one.
void start_session(int argc, char** argv);

// Leaves the session; does nothing when not (or no longer) joined. Called on
// the way out, also from the crash path on another thread.
void finish_session();

} // namespace pel
