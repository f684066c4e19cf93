#include "desktop/egg_tray_icon.h"

#include <string>

#include <X11/Xlib.h>
#include <gdk/gdkx.h>

namespace pel {

namespace {

const long system_tray_request_dock = 0;

// What one plug needs to find and speak to its manager.
struct tray_client_t {
    GtkWidget* plug;
    Atom selection;
    Atom opcode;
    Atom manager_message;
};

void dock(tray_client_t* client) {
    GtkWidget* plug = client->plug;
    if (!gtk_widget_get_realized(plug))
        return;
    Display* display = GDK_WINDOW_XDISPLAY(gtk_widget_get_window(plug));
    // The owner of the selection is the manager; a manager that goes away
    // between the question and the request only costs an X error, trapped.
    gdk_error_trap_push();
    const Window manager = XGetSelectionOwner(display, client->selection);
    if (manager != None) {
        XClientMessageEvent ev = {};
        ev.type = ClientMessage;
        ev.window = manager;
        ev.message_type = client->opcode;
        ev.format = 32;
        ev.data.l[0] = CurrentTime;
        ev.data.l[1] = system_tray_request_dock;
        ev.data.l[2] = static_cast<long>(gtk_plug_get_id(GTK_PLUG(plug)));
        XSendEvent(display, manager, False, NoEventMask, reinterpret_cast<XEvent*>(&ev));
        XSync(display, False);
    }
    gdk_error_trap_pop();
}

void realized(GtkWidget*, tray_client_t* client) { dock(client); }

// A tray manager that starts (or restarts) after us announces itself with a
// MANAGER message on the root window.
GdkFilterReturn root_filter(GdkXEvent* xevent, GdkEvent*, gpointer data) {
    auto* client = static_cast<tray_client_t*>(data);
    const XEvent* ev = static_cast<const XEvent*>(xevent);
    if (ev->type == ClientMessage && ev->xclient.message_type == client->manager_message &&
        static_cast<Atom>(ev->xclient.data.l[1]) == client->selection)
        dock(client);
    return GDK_FILTER_CONTINUE;
}

// Once docked the plug is the tray's; a tray that goes away must not make
// it a window of its own to be closed.
gboolean keep_on_delete(GtkWidget*, GdkEvent*, gpointer) { return TRUE; }

void destroyed(GtkWidget*, tray_client_t* client) {
    GdkScreen* screen = gtk_widget_get_screen(client->plug);
    gdk_window_remove_filter(gdk_screen_get_root_window(screen), root_filter, client);
    delete client;
}

} // namespace

GtkWidget* egg_tray_icon_new(const char* name) {
    GtkWidget* plug = gtk_plug_new(0);
    gtk_window_set_title(GTK_WINDOW(plug), name);
    GdkScreen* screen = gtk_widget_get_screen(plug);
    GdkDisplay* display = gdk_screen_get_display(screen);
    const std::string selection = "_NET_SYSTEM_TRAY_S" + std::to_string(gdk_screen_get_number(screen));
    auto* client = new tray_client_t{plug, gdk_x11_get_xatom_by_name_for_display(display, selection.c_str()),
                                     gdk_x11_get_xatom_by_name_for_display(display, "_NET_SYSTEM_TRAY_OPCODE"),
                                     gdk_x11_get_xatom_by_name_for_display(display, "MANAGER")};
    GdkWindow* root = gdk_screen_get_root_window(screen);
    gdk_window_set_events(root, static_cast<GdkEventMask>(gdk_window_get_events(root) | GDK_STRUCTURE_MASK));
    gdk_window_add_filter(root, root_filter, client);
    g_signal_connect_after(plug, "realize", G_CALLBACK(realized), client);
    g_signal_connect(plug, "delete-event", G_CALLBACK(keep_on_delete), nullptr);
    g_signal_connect(plug, "destroy", G_CALLBACK(destroyed), client);
    return plug;
}

} // namespace pel
