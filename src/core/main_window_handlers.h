#pragma once
// The handlers the main window's form binds by name, and the page toggle
// buttons of its side bar.
#include <string>
#include <gtk/gtk.h>

extern "C" {
G_MODULE_EXPORT void pel_open_support_kavex(GtkWidget* widget, gpointer data);
G_MODULE_EXPORT void pel_open_www_kavex(GtkWidget* widget, gpointer data);
G_MODULE_EXPORT void pel_open_send_suspicious(GtkWidget* widget, gpointer data);
G_MODULE_EXPORT void pel_open_forum(GtkWidget* widget, gpointer data);
G_MODULE_EXPORT void pel_open_help(GtkWidget* widget, gpointer data);
G_MODULE_EXPORT void pel_open_whatnew(GtkWidget* widget, gpointer data);
// Opens a help page in the directory of the catalogue's language.
G_MODULE_EXPORT void pel_open_help_page(const std::string& page);
// Drop `menu` below `button`: left edges aligned, or right edges aligned.
G_MODULE_EXPORT void pel_menu_alocate(GtkMenu* menu, GtkWidget* button);
G_MODULE_EXPORT void pel_menu_alocate_left(GtkMenu* menu, GtkWidget* button);
// Both return TRUE: bound to the window's delete event, the window is then
// hidden or the program ends, but GTK never destroys it.
G_MODULE_EXPORT gboolean pel_quit(GtkWidget* widget, gpointer data);
G_MODULE_EXPORT gboolean pel_close(GtkWidget* widget, gpointer data);
G_MODULE_EXPORT void pel_icon_component_press_3(GtkWidget* widget, gpointer data);
G_MODULE_EXPORT void pel_icon_component_press_4(GtkWidget* widget, gpointer data);
G_MODULE_EXPORT void pel_icon_component_press_5(GtkWidget* widget, gpointer data);
G_MODULE_EXPORT void pel_icon_component_clicked(GtkWidget* button, gpointer data);
} // extern "C"

// GTK menu position functions; `button` is the widget to drop the menu from.
void get_menu_position(GtkMenu* menu, gint* x, gint* y, gboolean* push_in, gpointer button);
void get_menu_position_left(GtkMenu* menu, gint* x, gint* y, gboolean* push_in, gpointer button);

namespace pel {

// Where a menu of menu_w x menu_h goes under a button whose top-left corner
// is at (button_x, button_y) on the screen: below it, or above it when it
// would not fit above the screen's bottom edge.
void menu_position(int button_x, int button_y, int button_w, int button_h, int menu_w, int menu_h, int screen_h,
                   bool align_right, gint* x, gint* y);

// The help directory ("HTML_EN", "HTML_RU", "HTML_FR") for a language name.
std::string help_dir_for(const std::string& language);

// Toggle buttons of the main form by name; a null name throws.
void pel_button_set_active(const char* name, bool active);
bool pel_button_get_active(const char* name);
// Makes the named page button the one active page button.
void pel_activate_button(const char* name);

} // namespace pel
