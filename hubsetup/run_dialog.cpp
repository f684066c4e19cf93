#include "hubsetup/run_dialog.h"

#include <libintl.h>
#include <locale.h>
#include <signal.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <stdexcept>
#include <string>

#include <glade/glade.h>
#include <glib-unix.h>
#include <gtk/gtk.h>

#include "base/errno_text.h"
#include "desktop/x_error_filter.h"
#include "hubsetup/fcntl_lock_file.h"
#include "hubsetup/handlers.h"
#include "hubsetup/hubsetup_log.h"
#include "hubsetup/hubsetup_paths.h"
#include "hubsetup/hubsetup_state.h"
#include "hubsetup/key_file_view.h"
#include "hubsetup/outcome_record.h"
#include "hubsetup/parse_args.h"
#include "hubsetup/phase_view.h"
#include "hubsetup/read_settings.h"
#include "hubsetup/run_command.h"
#include "hubsetup/show_warning.h"

namespace hubsetup {

namespace {

// Told to end (by a terminal's Ctrl+C, the session or a kill), the dialog
// ends as if its window were closed: the script's run, in a process group of
// its own, would not get the signal itself.
gboolean end_on_signal(gpointer) {
    cancel_clicked(nullptr, nullptr);
    // An error box's own loop would hold the end until someone closed it.
    close_open_box();
    return G_SOURCE_REMOVE;
}

// The warning about the lock, until it is shown.
guint lock_failure_source = 0;

gboolean tell_lock_failure(gpointer lock) {
    lock_failure_source = 0;
    show_warning(gettext("The agent configuration dialog cannot hold its lock file: the program that started it "
                         "will not know whether the settings changed."),
                 static_cast<const fcntl_lock_file*>(lock)->failure());
    return G_SOURCE_REMOVE;
}

GtkWidget* need(GladeXML* form, const char* name) {
    GtkWidget* w = glade_xml_get_widget(form, name);
    if (!w)
        throw std::runtime_error(std::string("cannot find widget '") + name + "' in " + paths::form());
    return w;
}

} // namespace

int run_dialog(int argc, char** argv) {
    parse_args(argc, argv);
    // An agent that exits before reading its input must fail the write, not
    // end the dialog.
    signal(SIGPIPE, SIG_IGN);

    setlocale(LC_ALL, "");
    bindtextdomain("kavex-pel", paths::locale_dir().c_str());
    bind_textdomain_codeset("kavex-pel", "UTF-8");
    textdomain("kavex-pel");

    gtk_init(&argc, &argv);
    if (!pel::install_x_error_filter())
        log_error(
            "GTK does not call the dialog's own XQueryPointer: a window of another program that vanishes under "
            "the pointer ends the dialog with an X error");
    GladeXML* form = glade_xml_new(paths::form().c_str(), nullptr, nullptr);
    if (!form) {
        log_error("cannot load " + paths::form());
        return 1;
    }
    try {
        widgets.window = need(form, "window1");
        widgets.entry = need(form, "entry1");
        widgets.spin = need(form, "spinbutton1");
        widgets.checkbutton = need(form, "checkbutton1");
        widgets.filechooser = need(form, "filechooserbutton2");
        widgets.vbox3 = need(form, "vbox3");
        widgets.login_pass_alignment = need(form, "login_pass_alignment");
        widgets.login_entry = need(form, "login_entry");
        widgets.pass_entry = need(form, "pass_entry");
        widgets.settings_box = need(form, "settings_box");
        widgets.ok_button = need(form, "button2");
        widgets.run_progress = need(form, "run_progress");
        widgets.key_clear_button = need(form, "key_clear_button");
        widgets.key_missing_box = need(form, "key_missing_box");
        widgets.key_missing_label = need(form, "key_missing_label");
        for (const char* button : {"button1", "button3"})
            need(form, button);
    } catch (const std::exception& e) {
        log_error(e.what());
        return 1;
    }

    struct stat st;
    if (::stat(paths::script().c_str(), &st) != 0) {
        show_warning(gettext("The agent configuration script is missing: the settings cannot be read or changed."),
                     paths::script() + " - " + pel_utils::errno_text(errno));
        return 1;
    }
    watch_key_file();
    // The password is never shown, whatever the form says.
    gtk_entry_set_visibility(GTK_ENTRY(widgets.pass_entry), FALSE);
    if (login)
        gtk_widget_show(widgets.login_pass_alignment);
    g_signal_connect(need(form, "button1"), "clicked", G_CALLBACK(cancel_clicked), nullptr);
    g_signal_connect(need(form, "button2"), "clicked", G_CALLBACK(ok_clicked), form);
    g_signal_connect(need(form, "button3"), "clicked", G_CALLBACK(help_clicked), nullptr);

    int status;
    {
        // Taken before the window shows: the window is open, to the main
        // program, from then on, while the settings are still being read.
        fcntl_lock_file lock(paths::lock_file);
        // What becomes of the settings is left in it for the program that
        // started the dialog.
        keep_outcome_in(&lock);
        // Held until the end: closing the window destroys it in the loop.
        g_object_ref(widgets.window);
        g_signal_connect(widgets.window, "destroy", G_CALLBACK(cancel_clicked), nullptr);
        for (int signal_number : {SIGINT, SIGTERM, SIGHUP})
            g_unix_signal_add(signal_number, end_on_signal, nullptr);
        // Shown already waiting for the settings: nothing the person cannot
        // use yet has the keyboard.
        set_phase(phase_reading);
        gtk_widget_show(widgets.window);
        // Without the lock the program that started the dialog cannot see
        // it open nor learn what became of the settings: the person is told
        // as soon as the window is up, from inside the loop that a signal
        // ends.
        if (!lock.owned() && !lock.other_dialog())
            lock_failure_source = g_idle_add(tell_lock_failure, &lock);
        // Read beside the shown window, which Cancel ends at any time.
        read_settings(form);
        gtk_main();
        if (lock_failure_source)
            g_source_remove(lock_failure_source);
        lock_failure_source = 0;
        // Whatever ended the loop, no run outlives the dialog.
        stop_command();
        outcome_at_end();
        keep_outcome_in(nullptr);
        // Taken before the window goes: its "destroy" would turn a
        // successful OK into a cancel.
        status = exit_status;
        g_signal_handlers_disconnect_by_func(widgets.window, reinterpret_cast<gpointer>(cancel_clicked), nullptr);
        gtk_widget_hide(widgets.window);
        g_object_unref(widgets.window);
    }
    return status & 0xff;
}

} // namespace hubsetup
