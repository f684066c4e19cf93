#pragma once
// Serves the session manager's ICE connection from the GTK main loop: libICE
// reports the connection it opens, and a GLib source of its own hands every
// message arriving on it to libICE, which calls the session callbacks.
namespace pel {

// Installs the ICE I/O error handler and the connection watch; call before
// the connection to the session manager is opened.
void watch_ice_connections();

// Stops polling the connection's descriptor: after the connection is closed
// the number may be reused by any other file of the process.
void detach_ice_source();

} // namespace pel
