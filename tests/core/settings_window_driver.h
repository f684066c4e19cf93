#pragma once
// The Settings window of the running program, driven as a person drives it:
// opened from the control panel, its widgets found by their names on the
// form.
#include <gtest/gtest.h>

#include <gtk/gtk.h>

#include "app_child.h"
#include "base/component.h"
#include "base/glade_xml.h"
#include "core/main_window_handlers.h"
#include "core/pel_main.h"

namespace app_test {

inline GtkWidget* sw(const char* name) { return pel::pel_main()->component("Settings")->xml_form()->xml()->get(name); }
inline void open_settings() {
    pel_icon_component_press_5(nullptr, nullptr);
    ASSERT_TRUE(visible(GTK_WIDGET(pel::pel_main()->component("Settings")->get_window())));
}
inline void click(const char* name) { gtk_button_clicked(GTK_BUTTON(sw(name))); }
inline bool apply_lit() { return gtk_widget_get_sensitive(sw("apply_button")); }
inline void tick(const char* name, bool on) { gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(sw(name)), on); }
inline bool ticked(const char* name) { return gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(sw(name))); }
inline void set_number(const char* name, double v) { gtk_spin_button_set_value(GTK_SPIN_BUTTON(sw(name)), v); }
inline int number(const char* name) { return static_cast<int>(gtk_spin_button_get_value(GTK_SPIN_BUTTON(sw(name)))); }

} // namespace app_test
