#pragma once
// What the program shows of an updater run: the two animations while it
// runs, the tray and the About box once it ends, and the outcome in the
// status bar or the journal.
#include <gtk/gtk.h>

namespace pel {

class glade_xml_t;
class pel_animation_t;
class pel_app_indicator_animation_t;
class pel_tray_t;
class pel_update_t;

// Called once at start-up, on the GTK thread.
void connect_updater(pel_update_t& updater, const glade_xml_t& xml, pel_tray_t& tray);

// The two animations, each made at the first call and kept for the process;
// later calls return the same animation whatever they pass.
pel_animation_t& updater_image_animation(GtkImage* image);
pel_app_indicator_animation_t& updater_tray_animation(pel_tray_t& tray);

// The updater's end, with the script's raw wait status: 0 a success, 2 an
// end by SIGINT (the user's own stop of the script), anything else a failure.
void updater_exited(int status);

} // namespace pel
