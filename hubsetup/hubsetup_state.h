#pragma once
// The dialog's program-wide state: set by the command line and the start-up,
// read by the handlers. One thread only.
#include <gtk/gtk.h>

namespace hubsetup {

enum level_t { level_error = 0, level_debug = 1 };

extern level_t level;
// Show the login and password fields (-l).
extern bool login;
// Ask the agent to forget its stored password before applying (-c).
extern bool need_drop_pwd;
// 0, or -1 after Cancel or closing the window.
extern int exit_status;

// What the window is doing: reading the settings through the script, waiting
// for the user, or applying what the user gave.
enum phase_t { phase_reading, phase_editing, phase_applying };
extern phase_t phase;

struct widgets_t {
    GtkWidget* window = nullptr;
    GtkWidget* entry = nullptr;       // server address
    GtkWidget* spin = nullptr;        // server port
    GtkWidget* checkbutton = nullptr; // use central protection
    GtkWidget* filechooser = nullptr; // public key file
    GtkWidget* vbox3 = nullptr;       // the server settings
    GtkWidget* login_pass_alignment = nullptr;
    GtkWidget* login_entry = nullptr;
    GtkWidget* pass_entry = nullptr;
    GtkWidget* settings_box = nullptr;     // everything the user edits
    GtkWidget* ok_button = nullptr;        // "button2"
    GtkWidget* run_progress = nullptr;     // shown while a run goes
    GtkWidget* key_clear_button = nullptr; // empties the key file
    GtkWidget* key_missing_box = nullptr;  // shown for a key file that is gone
    GtkWidget* key_missing_label = nullptr;
};

extern widgets_t widgets;

} // namespace hubsetup
