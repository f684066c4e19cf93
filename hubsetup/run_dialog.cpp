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
#include <gtk/gtk.h>

#include "base/chooser_folder.h"
#include "base/errno_text.h"
#include "hubsetup/fcntl_lock_file.h"
#include "hubsetup/get_param.h"
#include "hubsetup/handlers.h"
#include "hubsetup/hubsetup_log.h"
#include "hubsetup/hubsetup_paths.h"
#include "hubsetup/hubsetup_state.h"
#include "hubsetup/parse_args.h"
#include "hubsetup/show_warning.h"

namespace hubsetup {

namespace {

// A port as the script printed it; 0 unless it is a plain decimal number.
int parse_port(const std::string& text) {
    if (text.empty() || text.size() > 5 || text.find_first_not_of("0123456789") != std::string::npos)
        return 0;
    const int port = std::stoi(text);
    return port <= 65535 ? port : 0;
}

GtkWidget* need(GladeXML* form, const char* name) {
    GtkWidget* w = glade_xml_get_widget(form, name);
    if (!w)
        throw std::runtime_error(std::string("cannot find widget '") + name + "' in " + paths::form());
    return w;
}

void fill_form(GladeXML* form) {
    std::string port_text, mode_text, host, key_file;
    get_param("ServerPort", port_text);
    get_param("UseEnterpriseMode", mode_text);
    get_param("ServerHost", host);
    get_param("PublicKeyFile", key_file);
    const int port = parse_port(port_text);
    const bool mode = mode_text == "yes";
    log_debug("UseEnterpriseMode = " + mode_text);
    log_debug("ServerHost = " + host);
    log_debug("ServerPort = " + std::to_string(port));
    log_debug("PublicKeyFile = " + key_file);

    gint at = gtk_entry_get_text_length(GTK_ENTRY(widgets.entry));
    gtk_editable_insert_text(GTK_EDITABLE(widgets.entry), host.c_str(), -1, &at);
    gtk_spin_button_set_value(GTK_SPIN_BUTTON(widgets.spin), port);
    g_signal_connect(widgets.checkbutton, "toggled", G_CALLBACK(es_mode_toggled), form);
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(widgets.checkbutton), mode);
    // The key file's chooser opens at the nearest folder of the file that
    // is still there, or at home; a file that is gone stays the value.
    pel_utils::open_chooser_near(GTK_FILE_CHOOSER(widgets.filechooser), key_file);
    if (!key_file.empty())
        gtk_file_chooser_set_filename(GTK_FILE_CHOOSER(widgets.filechooser), key_file.c_str());
    // The password is never shown, whatever the form says.
    gtk_entry_set_visibility(GTK_ENTRY(widgets.pass_entry), FALSE);
    if (login)
        gtk_widget_show(widgets.login_pass_alignment);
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
        for (const char* button : {"button1", "button2", "button3"})
            need(form, button);
    } catch (const std::exception& e) {
        log_error(e.what());
        return 1;
    }

    struct stat st;
    if (::stat(paths::script().c_str(), &st) != 0) {
        show_warning(paths::script() + " - " + pel_utils::errno_text(errno));
        return 1;
    }
    fill_form(form);
    g_signal_connect(need(form, "button1"), "clicked", G_CALLBACK(cancel_clicked), nullptr);
    g_signal_connect(need(form, "button2"), "clicked", G_CALLBACK(ok_clicked), form);
    g_signal_connect(need(form, "button3"), "clicked", G_CALLBACK(help_clicked), nullptr);

    int status;
    {
        const fcntl_lock_file lock(paths::lock_file);
        // Held until the end: closing the window destroys it in the loop.
        g_object_ref(widgets.window);
        g_signal_connect(widgets.window, "destroy", G_CALLBACK(cancel_clicked), nullptr);
        gtk_widget_show(widgets.window);
        gtk_main();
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
