/*
 * Fills the About box's labels. update_about sets the version and the bases' date on the GTK
 * thread and starts a detached thread for the record count, which posts its text back through
 * pel_io so the label is set on the GTK thread. The C handlers show the box over the main window
 * and hide it on any answer or close.
 */
#include "core/about.h"

#include <syslog.h>

#include <chrono>
#include <exception>
#include <stdexcept>
#include <string>
#include <thread>

#include <gtk/gtk.h>
#include <libintl.h>

#include "base/glade_xml.h"
#include "base/kavex_bases.h"
#include "base/logged_call.h"
#include "base/program_version.h"
#include "base/text_utils.h"
#include "base/values.h"
#include "base/pel_io.h"
#include "core/pel_main.h"
#include "log/pel_log.h"
#include "scanner/pel_scanner.h"

namespace pel {

namespace {

void set_label(const char* name, const std::string& text) {
    gtk_label_set_text(GTK_LABEL(pel_main()->xml().get(name)), text.c_str());
}

// Runs detached: it touches only the scanner front end and the job queue.
void count_records() {
    // A fixed wait before asking the daemon. Until the posted job runs, the records label keeps
    // whatever text it had.
    std::this_thread::sleep_for(std::chrono::seconds(3));
    std::string text = gettext("Unable to determine virus records number");
    try {
        if (!pel_scanner)
            throw std::runtime_error("the scanner is not set up");
        text = std::to_string(pel_scanner->get_virus_records_number());
    } catch (const std::exception& e) {
        PEL_LOG(LOG_WARNING, gettext("Unable to determine virus records number") << ": " << e.what());
    }
    // text is captured by value because this thread's locals are gone when the job runs. On
    // failure the "unable to determine" text is posted instead.
    pel_io->post([text] { set_label("about_records_number_label", text); }, 0);
}

} // namespace

void update_about() {
    logged_call([] {
        std::string bases = gettext("unknown");
        const time_t stamp = kavex_bases::get_time(values::bases_timestamp());
        // A stamp of 0 leaves the label at "unknown".
        if (stamp != 0)
            bases = pel_utils::get_format_local_time("%Y/%m/%d %k:%M", stamp);
        set_label("about_version_label", program_version);
        set_label("about_bases_label", bases);
        std::thread(count_records).detach();
    });
}

} // namespace pel

void pel_show_about(GtkWidget*, gpointer) {
    GtkWindow* box = GTK_WINDOW(pel::pel_main()->xml().get("aboutdialog"));
    gtk_window_set_transient_for(box, GTK_WINDOW(pel::pel_main()->xml().get("window1")));
    // Showing it refreshes its labels (see update_about).
    gtk_window_present(box);
}

void pel_about_response(GtkDialog* dialog, gint, gpointer) { gtk_widget_hide(GTK_WIDGET(dialog)); }

gboolean pel_about_delete(GtkWidget* dialog, GdkEvent*, gpointer) { return gtk_widget_hide_on_delete(dialog); }
