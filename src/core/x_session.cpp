#include "core/x_session.h"

#include <syslog.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <vector>

#include <libintl.h>

#include <X11/SM/SMlib.h>
#include <glib.h>

#include "core/ice_source.h"
#include "core/pel_main.h"
#include "desktop/session_commands.h"
#include "desktop/session_id.h"
#include "log/pel_log.h"

namespace pel {

namespace {

// Set and used on the GTK thread; the crash path may take it from another
// thread, and the exchange lets exactly one caller close the link.
std::atomic<SmcConn> connection{nullptr};
// The id the session manager gave this run.
std::string session_id;

void save_yourself(SmcConn conn, SmPointer, int, Bool, int, Bool) {
    PEL_LOG(LOG_DEBUG, "received SaveYourSelf xsmp command");
    // Nothing to save for the session: the restart command already carries
    // the id and "--tray".
    SmcSaveYourselfDone(conn, True);
}

void die(SmcConn, SmPointer) {
    PEL_LOG(LOG_DEBUG, "received Die from xsmp command");
    // The session is ending and the display goes with it: no question that
    // the logout would wait on, straight to the exit path and its stores.
    exit_program(0);
}

void nothing(SmcConn, SmPointer) {}

std::string current_dir() {
    char* dir = g_get_current_dir();
    const std::string result = dir;
    g_free(dir);
    return result;
}

// One SmcSetProperties call per property, each value its bytes with their
// length.
void set_property(SmcConn conn, const char* name, const char* type, const std::vector<std::string>& values) {
    std::vector<SmPropValue> vals(values.size());
    for (size_t i = 0; i < values.size(); ++i) {
        vals[i].length = static_cast<int>(values[i].size());
        vals[i].value = const_cast<char*>(values[i].data());
    }
    SmProp prop;
    prop.name = const_cast<char*>(name);
    prop.type = const_cast<char*>(type);
    prop.num_vals = static_cast<int>(vals.size());
    prop.vals = vals.data();
    SmProp* props[] = {&prop};
    SmcSetProperties(conn, 1, props);
}

void set_properties(SmcConn conn, int argc, char** argv) {
    const std::vector<std::string> args = session_args(argc, argv);
    const char* program = g_get_prgname();
    set_property(conn, SmCurrentDirectory, SmARRAY8, {current_dir()});
    set_property(conn, SmProcessID, SmARRAY8, {std::to_string(getpid())});
    set_property(conn, SmUserID, SmARRAY8, {g_get_user_name()});
    set_property(conn, SmRestartStyleHint, SmCARD8, {std::string(1, static_cast<char>(SmRestartIfRunning))});
    set_property(conn, SmProgram, SmARRAY8, {program ? program : ""});
    set_property(conn, SmCloneCommand, SmLISTofARRAY8, args);
    set_property(conn, SmRestartCommand, SmLISTofARRAY8, restart_command(args, session_id));
}

} // namespace

void start_session(int argc, char** argv) {
    watch_ice_connections();
    SmcCallbacks callbacks = {};
    callbacks.save_yourself.callback = &save_yourself;
    callbacks.die.callback = &die;
    callbacks.save_complete.callback = &nothing;
    callbacks.shutdown_cancelled.callback = &nothing;
    const unsigned long mask =
        SmcSaveYourselfProcMask | SmcDieProcMask | SmcSaveCompleteProcMask | SmcShutdownCancelledProcMask;
    std::string previous = get_session_id();
    char* assigned = nullptr;
    char error[512] = {};
    SmcConn conn = SmcOpenConnection(nullptr, nullptr, SmProtoMajor, SmProtoMinor, mask, &callbacks,
                                     previous.empty() ? nullptr : &previous[0], &assigned, sizeof error, error);
    if (!conn) {
        PEL_LOG(LOG_WARNING, gettext("failed to create X session"));
        return;
    }
    session_id = assigned ? assigned : "";
    std::free(assigned);
    connection = conn;
    PEL_LOG(LOG_DEBUG, "new session id is " << session_id);
    set_properties(conn, argc, argv);
}

void finish_session() {
    SmcConn conn = connection.exchange(nullptr);
    if (!conn)
        return;
    detach_ice_source();
    SmcCloseConnection(conn, 0, nullptr);
    PEL_LOG(LOG_DEBUG, "X session closed");
}

} // namespace pel
