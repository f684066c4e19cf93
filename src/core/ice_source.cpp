#include "core/ice_source.h"

#include <fcntl.h>
#include <syslog.h>

#include <iostream>

#include <libintl.h>

#include <X11/ICE/ICElib.h>
#include <glib.h>

#include "base/pel_error.h"
#include "core/x_session.h"
#include "log/pel_log.h"

namespace pel {

namespace {

// GTK main thread only, like libICE's callbacks that set them.
IceConn ice_conn = nullptr;
int ice_count = 0;
GPollFD poll_fd;
GSource* source = nullptr;

gboolean prepare(GSource*, gint* timeout) {
    *timeout = -1;
    return FALSE;
}

gboolean check(GSource*) {
    // A hang-up or an error comes without input but still needs one dispatch:
    // libICE then sees the end of the link and the session is finished,
    // instead of the loop waking up on the descriptor for ever.
    return (poll_fd.revents & (G_IO_IN | G_IO_HUP | G_IO_ERR)) != 0;
}

gboolean dispatch(GSource*, GSourceFunc, gpointer) {
    PEL_LOG(LOG_DEBUG, "dispatching ICE message " << static_cast<const void*>(ice_conn));
    if (IceProcessMessages(ice_conn, nullptr, nullptr) == IceProcessMessagesIOError) {
        PEL_LOG(LOG_WARNING, gettext("failed to process ICE message"));
        finish_session();
    }
    return TRUE;
}

GSourceFuncs source_funcs = {prepare, check, dispatch, nullptr, nullptr, nullptr};

void attach_source(int fd) {
    source = g_source_new(&source_funcs, sizeof(GSource));
    if (!source)
        throw pel_error_t("", gettext("failed to initialize xsmp messages listener"));
    poll_fd.fd = fd;
    poll_fd.events = G_IO_IN;
    poll_fd.revents = 0;
    g_source_set_priority(source, G_PRIORITY_DEFAULT);
    // The session manager's Die must also reach a program that waits in a
    // dialog's nested loop.
    g_source_set_can_recurse(source, TRUE);
    g_source_add_poll(source, &poll_fd);
    g_source_attach(source, nullptr);
}

void ice_io_error(IceConn) {
    // Returning keeps the program alive (libICE's default handler exits);
    // the failed processing then finishes the session.
    PEL_LOG(LOG_WARNING, gettext("ICE protocol error"));
}

void ice_watch(IceConn conn, IcePointer, Bool opening, IcePointer*) {
    if (!opening)
        return;
    if (ice_count > 0) {
        PEL_LOG(LOG_WARNING, gettext("ICE connection opened twice"));
        return;
    }
    ++ice_count;
    const int fd = IceConnectionNumber(conn);
    fcntl(fd, F_SETFD, FD_CLOEXEC);
    ice_conn = conn;
    attach_source(fd);
}

} // namespace

void watch_ice_connections() {
    IceSetIOErrorHandler(&ice_io_error);
    if (!IceAddConnectionWatch(&ice_watch, nullptr))
        std::cerr << "IceAddConnectionWatch failed" << std::endl;
}

void detach_ice_source() {
    if (!source)
        return;
    g_source_destroy(source);
    g_source_unref(source);
    source = nullptr;
}

} // namespace pel
