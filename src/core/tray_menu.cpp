#include "core/tray_menu.h"

#include <syslog.h>

#include <exception>
#include <string>

#include <libintl.h>

#include "agent/agent.h"
#include "conf/rights.h"
#include "base/glade_xml.h"
#include "base/gtk_helpers.h"
#include "base/gtk_thread_check.h"
#include "base/text_utils.h"
#include "conf/pel_conf.h"
#include "core/pel_main.h"
#include "desktop/pel_pictures.h"
#include "desktop/pel_tray.h"
#include "core/pel_update.h"
#include "monitor/warlin_api.h"
#include "log/pel_log.h"

namespace pel {

namespace {

GtkWidget* main_form_widget(const char* name) { return pel_main()->xml().get(name); }

GtkWidget* show_hide_item() {
    static GtkWidget* const item = main_form_widget("show_hide_menuitem");
    return item;
}

GtkWidget* warlin_item() {
    static GtkWidget* const item = main_form_widget("warlin_menuitem");
    return item;
}

GtkWidget* update_item() {
    static GtkWidget* const item = main_form_widget("update_menuitem");
    return item;
}

GtkWidget* exit_item() {
    static GtkWidget* const item = main_form_widget("exit_menuitem");
    return item;
}

// "Hide Kavex for Linux", "Enable Warlin Guard": a verb and the thing it acts on.
std::string verb_label(const char* verb, const char* object) {
    return pel_utils::format("%s %s", gettext(verb), gettext(object));
}

void set_show_hide_label(const char* verb) {
    pel_gtk_menu_item_set_label(GTK_MENU_ITEM(show_hide_item()), verb_label(verb, "Kavex for Linux").c_str());
}

} // namespace

void init_tray_menu(pel_tray_t& tray) {
    PEL_ASSERT_GTK_THREAD();
    g_signal_connect(show_hide_item(), "activate", G_CALLBACK(show_hide_activated), nullptr);
    g_signal_connect(warlin_item(), "activate", G_CALLBACK(warlin_item_activated), nullptr);
    g_signal_connect(update_item(), "activate", G_CALLBACK(update_activated), nullptr);
    g_signal_connect(exit_item(), "activate", G_CALLBACK(tray_quit), nullptr);
    tray.on_activate.connect(&toggle_main_window);
    tray.set_menu(GTK_MENU(main_form_widget("tray_menu")));
    // The menu built by GtkItemFactory for a GTK older than 2.16 is not
    // kept: no GTK the program builds against is that old.
    tray.on_popup.connect(&popup_tray_menu);
}

void popup_tray_menu(guint button, guint32 time) {
    PEL_ASSERT_GTK_THREAD();
    const bool running = pel_main()->warlin_api()->get_status() == warlin_api_t::user_running;
    GtkWidget* item = warlin_item();
    pel_gtk_menu_item_set_label(GTK_MENU_ITEM(item),
                                verb_label(running ? "Disable" : "Enable", "Warlin Guard").c_str());
    // The central server decides who may stop or start the monitor; outside
    // that mode the control panel's button decides when the item is used.
    if (agent()->get_es_mode()) {
        const pel_rights::rights_t& rights = pel_main()->conf()->get_rights();
        const bool allowed = rights.get(running ? pel_rights::stop_linux_warlin : pel_rights::run_linux_warlin);
        gtk_widget_set_sensitive(item, allowed);
    }
    gtk_image_set_from_pixbuf(GTK_IMAGE(main_form_widget("tray_warlin_image")),
                              running ? pel_pictures::stop_small_icon() : pel_pictures::start_small_icon());
    gtk_menu_popup(GTK_MENU(main_form_widget("tray_menu")), nullptr, nullptr, nullptr, nullptr, button, time);
}

bool main_window_visible() {
    static GtkWidget* const window = main_form_widget("window1");
    return pel_gtk_widget_get_visibility(window);
}

void toggle_main_window() {
    if (main_window_visible())
        pel_main()->hide();
    else
        pel_main()->show();
}

void show_hide_activated(GtkMenuItem*, gpointer) { toggle_main_window(); }

void update_activated(GtkMenuItem*, gpointer) {
    // Nothing may leave a GTK handler: a runner that cannot make its child
    // is only logged, as an update at start-up that fails to start.
    try {
        pel_main()->updater()->start(pel_update_t::normal);
    } catch (const std::exception& e) {
        PEL_LOG(LOG_ERR, e.what());
    }
}

void warlin_item_activated(GtkMenuItem*, gpointer) {
    GtkWidget* button = main_form_widget("button2");
    if (pel_gtk_widget_get_sensitive(button))
        gtk_button_clicked(GTK_BUTTON(button));
}

void tray_quit(GtkMenuItem*, gpointer) { pel_main_t::quit(nullptr, nullptr); }

void main_window_shown(GtkWidget*, gpointer) { set_show_hide_label("Hide"); }

void main_window_hidden(GtkWidget*, gpointer) { set_show_hide_label("Show"); }

} // namespace pel
