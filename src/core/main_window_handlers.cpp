/*
 * Handlers for the main window's GTK signals: they open web pages and help files, place pop-up
 * menus next to their buttons, close or quit, and switch pages through a set of page toggle
 * buttons. The shared sync_toggled flag is held while a handler changes those buttons itself. Each
 * such change emits the buttons' signal again, and the flag lets those nested calls leave the page
 * alone. pel_icon_component_clicked and pel_activate_button both clear every page button and then
 * set one, so only one stays active.
 */
#include "core/main_window_handlers.h"

#include <syslog.h>
#include <libintl.h>

#include <optional>

#include "base/check_ptr.h"
#include "base/glade_xml.h"
#include "base/logged_call.h"
#include "base/open_url.h"
#include "base/values.h"
#include "conf/pel_conf.h"
#include "base/active.h"
#include "core/pel_main.h"
#include "desktop/pel_tray.h"
#include "base/switcher.h"
#include "log/pel_log.h"

namespace {

// The page buttons that are cleared before one is set. pel_icon_component_clicked tests them in
// this same order.
const char* const page_buttons[] = {"togglebutton1", "togglebutton3", "togglebutton5", "togglebutton6",
                                    "image_togglebutton"};

// Set while pel_icon_component_clicked changes the page buttons, whose
// changes emit their signal again.
pel::active_t sync_toggled;

void switch_logged(const char* component) {
    pel::logged_call([&] { pel::pel_main()->switch_component(component); });
}

// Adds the button's allocation to its window's screen origin to get the button's place on the
// screen, then lets menu_position choose where the menu goes.
void position(GtkMenu* menu, gint* x, gint* y, gpointer data, bool align_right) {
    GtkWidget* button = GTK_WIDGET(data);
    gint origin_x = 0, origin_y = 0;
    gdk_window_get_origin(gtk_widget_get_window(button), &origin_x, &origin_y);
    GtkAllocation allocation;
    gtk_widget_get_allocation(button, &allocation);
    GtkRequisition button_size, menu_size;
    gtk_widget_size_request(button, &button_size);
    gtk_widget_size_request(GTK_WIDGET(menu), &menu_size);
    pel::menu_position(origin_x + allocation.x, origin_y + allocation.y, button_size.width, button_size.height,
                       menu_size.width, menu_size.height, gdk_screen_height(), align_right, x, y);
}

} // namespace

void pel_open_support_kavex(GtkWidget*, gpointer) { pel_utils::open_url("https://support.kavex.example/"); }
void pel_open_www_kavex(GtkWidget*, gpointer) { pel_utils::open_url("https://www.kavex.example/"); }
void pel_open_send_suspicious(GtkWidget*, gpointer) { pel_utils::open_url("https://www.kavex.example/submit/"); }
void pel_open_forum(GtkWidget*, gpointer) { pel_utils::open_url("https://forum.kavex.example/"); }
void pel_open_help(GtkWidget*, gpointer) { pel_open_help_page("index.html"); }
void pel_open_whatnew(GtkWidget*, gpointer) { pel_open_help_page("kx_pel_whatsnew.html"); }

void pel_open_help_page(const std::string& page) {
    // The catalogue names its own language, so help follows the interface.
    const std::string language = gettext("cur_lang");
    PEL_LOG(LOG_INFO, "cur_lang =" << language);
    pel_utils::open_url("file://" + pel::values::kavex_bin_dir() + "/doc/kavex-pel/" + pel::help_dir_for(language) +
                        "/" + page);
}

void get_menu_position(GtkMenu* menu, gint* x, gint* y, gboolean*, gpointer button) {
    position(menu, x, y, button, false);
}

void get_menu_position_left(GtkMenu* menu, gint* x, gint* y, gboolean*, gpointer button) {
    position(menu, x, y, button, true);
}

void pel_menu_alocate(GtkMenu* menu, GtkWidget* button) {
    // Passes the button as the data of get_menu_position. Button 0 and the current event time are
    // what a pop-up opened outside a mouse press takes.
    gtk_menu_popup(menu, nullptr, nullptr, &get_menu_position, button, 0, gtk_get_current_event_time());
}

void pel_menu_alocate_left(GtkMenu* menu, GtkWidget* button) {
    gtk_menu_popup(menu, nullptr, nullptr, &get_menu_position_left, button, 0, gtk_get_current_event_time());
}

gboolean pel_quit(GtkWidget* widget, gpointer data) {
    pel::pel_main_t::quit(widget, data);
    // TRUE stops GTK's default destroy of the window; quit decides what ends.
    return TRUE;
}

gboolean pel_close(GtkWidget* widget, gpointer data) {
    // Without a tray to bring it back from, hiding the window would leave
    // the user with a program they cannot reach: ask as if closing quits.
    const pel::pel_tray_t* tray = pel::pel_main()->tray();
    if (pel::pel_main()->conf()->ToTrayOnClose && tray && tray->embedded()) {
        pel::pel_main()->hide();
        return TRUE;
    }
    GtkWidget* dialog =
        gtk_dialog_new_with_buttons("", GTK_WINDOW(pel::pel_main()->xml().get("window1")), GTK_DIALOG_MODAL,
                                    GTK_STOCK_OK, GTK_RESPONSE_ACCEPT, GTK_STOCK_CANCEL, GTK_RESPONSE_REJECT, nullptr);
    GtkWidget* label = gtk_label_new(gettext("Do you want to exit?"));
    gtk_container_add(GTK_CONTAINER(gtk_dialog_get_content_area(GTK_DIALOG(dialog))), label);
    gtk_widget_show_all(dialog);
    const gint response = gtk_dialog_run(GTK_DIALOG(dialog));
    gtk_widget_destroy(dialog);
    if (response == GTK_RESPONSE_ACCEPT)
        pel::pel_main_t::quit(widget, data);
    // TRUE on either answer: after Cancel the window stays as it was.
    return TRUE;
}

void pel_icon_component_press_3(GtkWidget*, gpointer) { switch_logged("Journal"); }

// Switches the page first, then marks its button. pel_activate_button keeps that change from
// switching the page a second time.
void pel_icon_component_press_4(GtkWidget*, gpointer) {
    pel::logged_call([] {
        pel::pel_main()->switch_component("Quarantine");
        pel::pel_activate_button("togglebutton5");
    });
}

void pel_icon_component_press_5(GtkWidget*, gpointer) { switch_logged("Settings"); }

void pel_icon_component_clicked(GtkWidget* button, gpointer) {
    try {
        // Held until the handler returns, so the clicked signals raised by the button changes
        // below reach this handler nested and end in the switcher_except_t catch.
        pel::switcher_t guard(sync_toggled, sync_toggled);
        for (const char* name : page_buttons)
            pel::pel_button_set_active(name, false);
        // Clearing all buttons and then setting the clicked one leaves only that one active, so
        // exactly one branch below picks its page.
        gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(button), TRUE);
        pel::pel_main_t* app = pel::pel_main();
        if (pel::pel_button_get_active("togglebutton1"))
            app->switch_on_main();
        else if (pel::pel_button_get_active("togglebutton3"))
            app->switch_component("Scanner Panel");
        else if (pel::pel_button_get_active("togglebutton5"))
            app->switch_component("Quarantine");
        else if (pel::pel_button_get_active("togglebutton6"))
            app->switch_component("Results");
        else if (pel::pel_button_get_active("image_togglebutton"))
            app->switch_component("Image");
    } catch (const pel::switcher_except_t&) {
        // A nested emission of our own button changes: the outer call decides.
    } catch (const std::exception& e) {
        PEL_LOG(LOG_WARNING, e.what());
    }
}

namespace pel {

// Example: a button at (100, 700) sized 80x30, a 120x200 menu and a 768-pixel screen. x is 100, or
// 100+80-120=60 when aligned right. y is 730, but 730+200 overflows 768, so y becomes 730-230=500
// and the menu ends at the button's top edge.
void menu_position(int button_x, int button_y, int button_w, int button_h, int menu_w, int menu_h, int screen_h,
                   bool align_right, gint* x, gint* y) {
    *x = align_right ? button_x + button_w - menu_w : button_x;
    *y = button_y + button_h;
    if (screen_h < *y + menu_h)
        *y -= menu_h + button_h;
}

// Any other name, including an untranslated key, falls back to English help.
std::string help_dir_for(const std::string& language) {
    if (language == "Russian")
        return "HTML_RU";
    if (language == "French")
        return "HTML_FR";
    return "HTML_EN";
}

void pel_button_set_active(const char* name, bool active) {
    pel_utils::check_ptr(name, __LINE__, __FILE__, "name");
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(pel_main()->xml().get(name)), active);
}

bool pel_button_get_active(const char* name) {
    pel_utils::check_ptr(name, __LINE__, __FILE__, "name");
    return gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(pel_main()->xml().get(name)));
}

void pel_activate_button(const char* name) {
    pel_utils::check_ptr(name, __LINE__, __FILE__, "name");
    // Its callers have switched the page already: the buttons' "clicked",
    // which each change emits, must not switch it again (showing a page a
    // second time lists it anew, the whole Quarantine for its page).
    std::optional<switcher_t> quiet;
    // The guard is taken only when it is free. A caller already inside a guarded change keeps its
    // own guard, and a guard taken here is released when this function returns.
    if (!sync_toggled.value)
        quiet.emplace(sync_toggled, sync_toggled);
    for (const char* button : page_buttons)
        pel_button_set_active(button, false);
    pel_button_set_active(name, true);
}

} // namespace pel
